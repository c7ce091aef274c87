# bmp2grey.mk: make rules that turn pictures into NAME.h (the sizes and the array's
# declaration), NAME.c (the data unit to compile and link) and NAME_grey.c (bmp2grey's own
# file), in the current folder, with the very names and bytes bmp2grey_add_picture() gives:
#   BMP2GREY_PICTURES = my-logo.bmp photo.png   the pictures (paths from here)
#   photo_SIZE = 296x128                        options of one picture, after its C name
#   photo_CROP = 0,40,640,360                   only that area (x,y,width,height as shown)
#   photo_FIT, photo_DITHER, photo_ROTATE, photo_BACKGROUND   as SIZE, with CMake's words
#   photo_INVERT = 1, photo_COMPRESS = 1        (COMPRESS: NAME.h declares NAME_each_row();
#                                               link $(BMP2GREY_ROWS_A), the decoder as an
#                                               archive of an object for each kind and entry,
#                                               which takes only the decoding the pictures
#                                               use, with or without -Wl,--gc-sections, as
#                                               CMake links it; BMP2GREY_ROWS_DECODER = small
#                                               for the small decoder)
#   photo_ADAPTIVE = 1, photo_ADAPTIVE_RAM = 1024, photo_RESTART_EVERY = 16
#                                               compressed as CMake's ADAPTIVE, ADAPTIVE_RAM
#                                               and RESTART_EVERY: odds that learn in 512 (or
#                                               so many) bytes of RAM; restarts for NAME_rows()
#   photo_RED = 1                               the red plane too, NAME_red
#   photo_PALETTE = grey-red, photo_RED_COLOUR = 200,30,20
#                                               dithered to black, grey, white and red, the
#                                               red looking as given (RED prepares so unless
#                                               PALETTE is given; PALETTE grey-red sets RED;
#                                               RED with PALETTE grey: a grey picture's red
#                                               plane, with no red pixels)
#   photo_NAME = hero                           another name for the files and the array
#   include bmp2grey.mk
# A picture's C name is the one bmp2grey-unit --name-of prints (my-logo.bmp is my_logo), so
# `make my_logo.h my_logo.c photo.h photo.c` makes them. Set everything before the include.
# A picture that is no .bmp, or one with SIZE, CROP, FIT, DITHER, ROTATE, BACKGROUND, INVERT,
# PALETTE or RED_COLOUR, goes through bmp2grey-prepare first, into NAME_prepared.bmp.
#   BMP2GREY = path/to/bmp2grey                  (default: the programs on PATH)
#   BMP2GREY_UNIT = path/to/bmp2grey-unit
#   BMP2GREY_PREPARE = path/to/bmp2grey-prepare
# Each picture shows one line as it is made; a program that fails shows its own lines.
#
# Before anything is made, make stops with one line at: a variable after a picture's C name
# that is no option (photo_DITHR), or an option under another spelling of the name
# (PHOTO_SIZE, my-logo_SIZE, or hero_SIZE under NAME hero); a value the programs would refuse,
# in their words (bmp2grey-prepare's for SIZE, CROP, FIT, DITHER, ROTATE, BACKGROUND, PALETTE
# and RED_COLOUR, bmp2grey-unit's for NAME, ADAPTIVE_RAM and RESTART_EVERY); two pictures
# whose names clash (NAME, NAME_red, NAME_rows, their macros and files, or the decoder's own
# names, such as bmp2grey_rows); a name too long for its files; and a picture's file name
# that make cannot carry (a space, a backslash, a leading ~ or the form NAME(MEMBER)).
# Every other character (quotes, `, $, #, ;, a leading -, ...) is carried: each name is
# quoted for the shell and expanded once.
#
# Each picture's options and programs are written to NAME.bmp2grey beside its files, which
# its rule depends on, and rewritten only when they change: a changed option remakes the
# picture, an unchanged set nothing. BMP2GREY_FILES lists every file the rules make, for a
# clean rule.
#
# A NAME.bmp that is not listed still makes NAME.h, NAME.c and NAME_grey.c under its own
# stem, as before (BMP2GREY_COMPRESS = yes compresses those).
# The pictures' rules must not become the makefile's default goal.
bmp2grey_default_goal := $(.DEFAULT_GOAL)
# The variables set before this file, among which a picture's misspelt options are sought.
bmp2grey_set_before := $(.VARIABLES)

BMP2GREY ?= bmp2grey
BMP2GREY_UNIT ?= bmp2grey-unit
BMP2GREY_PREPARE ?= bmp2grey-prepare
BMP2GREY_PICTURES ?=
BMP2GREY_COMPRESS ?=
BMP2GREY_FILES :=
# The decoder of compressed planes and its header, beside this file (or, in the source tree,
# under src/firmware/rows).
BMP2GREY_ROWS_DIR := $(patsubst %/,%,$(dir $(lastword $(MAKEFILE_LIST))))
BMP2GREY_ROWS_C := $(BMP2GREY_ROWS_DIR)/bmp2grey_rows.c
ifeq ($(wildcard $(BMP2GREY_ROWS_C)),)
BMP2GREY_ROWS_DIR := $(BMP2GREY_ROWS_DIR)/../src/firmware/rows
BMP2GREY_ROWS_C := $(BMP2GREY_ROWS_DIR)/bmp2grey_rows.c
endif
# The decoder chosen, fast (the default) or small, as CMake's BMP2GREY_ROWS_DECODER: compile
# $(BMP2GREY_ROWS_C) with $(BMP2GREY_ROWS_CFLAGS).
BMP2GREY_ROWS_DECODER ?= fast
ifeq ($(filter fast small,$(BMP2GREY_ROWS_DECODER)),)
$(error bmp2grey.mk: BMP2GREY_ROWS_DECODER = $(BMP2GREY_ROWS_DECODER) is not one of fast, small)
endif
BMP2GREY_ROWS_CFLAGS := -I$(BMP2GREY_ROWS_DIR) $(if $(filter small,$(BMP2GREY_ROWS_DECODER)),-DBMP2GREY_ROWS_SMALL)
# The decoder as CMake links it: bmp2grey_rows.c compiled a part at a time (BMP2GREY_ROWS_PART
# 1 to 9) with $(CC) and $(CFLAGS), into an archive of the toolchain's own ar (avr-ar for
# avr-gcc, arm-none-eabi-ar for arm-none-eabi-gcc, else $(AR)), one for each decoder, so that
# choosing the other makes its own. A firmware linked with it takes only the objects its
# pictures call, as the CMake function's library gives it.
BMP2GREY_AR ?= $(if $(filter %gcc,$(lastword $(CC))),$(patsubst %gcc,%ar,$(lastword $(CC))),$(AR))
BMP2GREY_ROWS_A := bmp2grey_rows_$(BMP2GREY_ROWS_DECODER).a
bmp2grey_rows_parts := 1 2 3 4 5 6 7 8 9
bmp2grey_rows_objects := $(foreach p,$(bmp2grey_rows_parts),bmp2grey_rows_$(BMP2GREY_ROWS_DECODER)_$p.o)
$(BMP2GREY_ROWS_A): $(bmp2grey_rows_objects)
	$(BMP2GREY_AR) rcs $@ $^
$(bmp2grey_rows_objects): bmp2grey_rows_$(BMP2GREY_ROWS_DECODER)_%.o: $(BMP2GREY_ROWS_C) \
  $(BMP2GREY_ROWS_DIR)/bmp2grey_rows.h $(BMP2GREY_ROWS_DIR)/bmp2grey_rows_avr.h
	$(CC) $(CFLAGS) $(BMP2GREY_ROWS_CFLAGS) -DBMP2GREY_ROWS_PART=$* -c $(BMP2GREY_ROWS_C) -o $@
BMP2GREY_FILES += $(BMP2GREY_ROWS_A) $(bmp2grey_rows_objects)

# A conversion that fails part way must not leave a file that looks up to date.
.DELETE_ON_ERROR:

# --- Words and characters ------------------------------------------------------------------

bmp2grey_empty :=
bmp2grey_space := $(bmp2grey_empty) $(bmp2grey_empty)
bmp2grey_comma := ,
bmp2grey_open := (
bmp2grey_close := )
bmp2grey_backslash := $(subst x,,\x)
define bmp2grey_newline


endef
bmp2grey_capitals := A B C D E F G H I J K L M N O P Q R S T U V W X Y Z
bmp2grey_small := a b c d e f g h i j k l m n o p q r s t u v w x y z
bmp2grey_digits := 0 1 2 3 4 5 6 7 8 9
bmp2grey_name_chars := $(bmp2grey_capitals) $(bmp2grey_small) $(bmp2grey_digits) _

# A word quoted for the shell, and a path as one argument that is never an option.
bmp2grey_quote = '$(subst ','\'',$1)'
bmp2grey_arg = $(call bmp2grey_quote,$(if $(filter -%,$1),./$1,$1))

# Text $1 with each character of $2 made the one at its place in $3.
bmp2grey_swap = $(if $2,$(call bmp2grey_swap,$(subst $(firstword $2),$(firstword $3),$1),$(wordlist \
  2,99,$2),$(wordlist 2,99,$3)),$1)
bmp2grey_lower = $(call bmp2grey_swap,$1,$(bmp2grey_capitals),$(bmp2grey_small))
bmp2grey_upper = $(call bmp2grey_swap,$1,$(bmp2grey_small),$(bmp2grey_capitals))
# Text $1 without the characters of $2.
bmp2grey_strip = $(if $2,$(call bmp2grey_strip,$(subst $(firstword $2),,$1),$(wordlist 2,99,$2)),$1)
# Text $1 with a space after each of the characters $2: its characters as words, where it holds
# no others.
bmp2grey_spread = $(if $2,$(call bmp2grey_spread,$(subst $(firstword $2),$(firstword \
  $2)$(bmp2grey_space),$1),$(wordlist 2,99,$2)),$1)
# Whether texts $1 and $2 are one (exactly, spaces and all).
bmp2grey_same = $(if $(subst $1,,$2)$(subst $2,,$1),,1)
# Words $1 joined with ", ", the last with " and ".
bmp2grey_list = $(subst $(bmp2grey_space),$(bmp2grey_comma)$(bmp2grey_space),$(wordlist 2,$(words \
  $1),x $1)) and $(lastword $1)

# --- Running the programs ------------------------------------------------------------------

# Runs a program in folder $1 with its lines held back; when it fails they are shown, all but
# the converter's usage block (the reason is in the lines above it).
bmp2grey_quiet = bmp2grey_out=$$(cd $(call bmp2grey_arg,$1) && $2 2>&1) || \
  { printf '%s\n' "$$bmp2grey_out" | awk '/^Usage:/ { u = 1; next } u && /^  / { next } \
  { u = 0; print }' >&2; exit 1; }

# The first line program $1 says when it refuses its options $2, or nothing when it takes
# them all: it reads them in order and stops at the first it does not take, before --help.
bmp2grey_refusal = $(shell bmp2grey_out=$$($1 $2 --help 2>&1 >/dev/null) || printf '%s\n' \
  "$${bmp2grey_out:-it failed, saying nothing}" | head -n 1)

# The C name of picture $1, from bmp2grey-unit itself, so the rule is the programs' own.
bmp2grey_c_name_of = $(or $(shell $(BMP2GREY_UNIT) --name-of $(call bmp2grey_quote,$1)),\
  $(error bmp2grey.mk: $(BMP2GREY_UNIT) --name-of $1 gave no name; set BMP2GREY_UNIT to \
  bmp2grey-unit's path))
bmp2grey_check_c_name = $(if $(call bmp2grey_strip,$1,$(bmp2grey_name_chars)),$(error \
  bmp2grey.mk: $(BMP2GREY_UNIT) --name-of $2 gave $1, which is no C name; set BMP2GREY_UNIT \
  to bmp2grey-unit's path))

# --- The pictures' file names --------------------------------------------------------------

# What make cannot carry in a picture's file name $1, and what to do instead, or nothing: it
# splits the list at spaces, takes a backslash as an escape, a leading ~ as a home folder and
# NAME(MEMBER) as an archive's member.
bmp2grey_uncarried = $(strip \
  $(if $(filter %$(bmp2grey_backslash),$1),a space in a picture's file name (BMP2GREY_PICTURES \
  is split at spaces); rename the picture,\
  $(if $(findstring $(bmp2grey_backslash),$1),a backslash in a picture's file name (it takes \
  it as an escape); rename the picture,\
  $(if $(filter ~%,$1),a leading ~ in a picture's file name (it takes it as a home folder); \
  give $$(HOME)/... or ./~...,\
  $(if $(and $(findstring $(bmp2grey_open),$1),$(filter %$(bmp2grey_close),$1)),a picture's \
  file name of the form NAME(MEMBER) (it takes it as an archive's member); rename the \
  picture)))))

# A path as make's functions take it: its wildcards escaped.
bmp2grey_glob_quote = $(subst [,\[,$(subst ?,\?,$(subst *,\*,$1)))

# The name with a space of a picture listed as words that are no files but, joined with a
# space, one that is: its space split BMP2GREY_PICTURES.
bmp2grey_spaced_name = $(if $(strip $(foreach p,$1,$(if $(wildcard $(call \
  bmp2grey_glob_quote,$p)),,x))),$(shell set -- $(foreach p,$1,$(call bmp2grey_quote,$p)); \
  while [ $$# -gt 1 ]; do n=$$1; shift; [ -e "$$n" ] && continue; for w in "$$@"; do \
  n="$$n $$w"; if [ -e "$$n" ]; then printf '%s' "$$n"; exit 0; fi; done; done))

# Stops make at a picture whose file name make cannot carry.
bmp2grey_check_file_names = $(foreach p,$1,$(if $(call bmp2grey_uncarried,$p),$(error \
  bmp2grey.mk: $p: make cannot carry $(call bmp2grey_uncarried,$p))))$(call \
  bmp2grey_refuse_space,$(call bmp2grey_spaced_name,$1))
bmp2grey_refuse_space = $(if $1,$(error bmp2grey.mk: "$1": make cannot carry a space in a \
  picture's file name (BMP2GREY_PICTURES is split at spaces); rename the picture))

# Takes picture $2 under its C name $1: a picture listed again is taken once; two with one C
# name (in two folders) stop make, as their options would be one.
bmp2grey_take = $(if $(bmp2grey_picture_$1),$(if $(call bmp2grey_same,$(bmp2grey_picture_$1),$2),,\
  $(error bmp2grey.mk: $(bmp2grey_picture_$1) and $2 both have the C name $1, so their options \
  and files would be one; rename one of them)),$(eval bmp2grey_picture_$1 := $$2)$(eval \
  bmp2grey_c_names += $1))

# --- The options ---------------------------------------------------------------------------

bmp2grey_options := NAME SIZE CROP FIT DITHER ROTATE BACKGROUND PALETTE RED_COLOUR INVERT \
  COMPRESS ADAPTIVE ADAPTIVE_RAM RESTART_EVERY RED
bmp2grey_small_options := $(call bmp2grey_lower,$(bmp2grey_options))
# The global variables, which are no picture's options.
bmp2grey_globals := BMP2GREY BMP2GREY_UNIT BMP2GREY_PREPARE BMP2GREY_PICTURES \
  BMP2GREY_COMPRESS BMP2GREY_ROWS_DIR BMP2GREY_ROWS_C BMP2GREY_MK BMP2GREY_FILES \
  BMP2GREY_ROWS_DECODER BMP2GREY_ROWS_CFLAGS BMP2GREY_AR BMP2GREY_ROWS_A
# The programs' options that take a value, and the variables that give them.
bmp2grey_flag.--size := SIZE
bmp2grey_flag.--crop := CROP
bmp2grey_flag.--fit := FIT
bmp2grey_flag.--dither := DITHER
bmp2grey_flag.--rotate := ROTATE
bmp2grey_flag.--background := BACKGROUND
bmp2grey_flag.--palette := PALETTE
bmp2grey_flag.--red-colour := RED_COLOUR
bmp2grey_flag.--name := NAME
bmp2grey_flag.--adaptive-ram := ADAPTIVE_RAM
bmp2grey_flag.--restart-every := RESTART_EVERY

# Option $2 of the picture whose C name is $1, without the spaces around it.
bmp2grey_value = $(strip $($1_$2))

# Whether a yes/no option is on: 1 is on, empty or 0 off, anything else stops make.
bmp2grey_on = $(if $(filter-out 0,$(call bmp2grey_value,$1,$2)),$(if $(filter 1,$(call \
  bmp2grey_value,$1,$2)),1,$(error bmp2grey.mk: $1_$2 = $(call bmp2grey_value,$1,$2): give 1 \
  (or 0, or leave it empty))))

# "--option 'value'" for program option $2 where picture $1 has option $3.
bmp2grey_given = $(if $(call bmp2grey_value,$1,$3),$2 $(call bmp2grey_quote,$(call \
  bmp2grey_value,$1,$3)))

# The variables that were set (not make's own) among those named $1.
bmp2grey_set = $(foreach v,$1,$(if $(filter-out undefined default automatic,$(firstword \
  $(origin $v))),$v))

# Every picture's options: each C name of $1 with _ and each option.
bmp2grey_all_options = $(foreach c,$1,$(addprefix $c_,$(bmp2grey_options)))

# Stops make at a variable that looks like an option of a listed picture but is none:
# NAME_WORD in capitals after a C name (photo_DITHR), or an option under another spelling of
# the name (PHOTO_SIZE, my-logo_SIZE, or hero_SIZE where photo's NAME is hero). The pictures
# have the C names $1; the variables set before this file and their names in small letters
# are paired in bmp2grey_set_pairs as NAME:name.
bmp2grey_check_variables = $(call bmp2grey_check_variables_of,$1,$(call bmp2grey_all_options,$1))
bmp2grey_check_variables_of = $(foreach c,$1,$(call bmp2grey_check_misspelt,$c,$2)$(call \
  bmp2grey_check_misnamed,$c,$2))

# The variables set whose names are C name $1, _ and capitals, but none of the options $2.
bmp2grey_check_misspelt = $(foreach v,$(filter-out $2,$(filter $1_%,$(bmp2grey_set_vars))),$(if \
  $(call bmp2grey_strip,$(patsubst $1_%,%,$v),$(bmp2grey_capitals) $(bmp2grey_digits) _),,$(error \
  bmp2grey.mk: $v: $(bmp2grey_picture_$1) has no option $(patsubst $1_%,%,$v); the options are \
  $(call bmp2grey_list,$(bmp2grey_options)), each after $1_)))

# Spellings of picture $1's name with _ after, in small letters: its C name, its file name's
# stem and its NAME (those a variable's name can hold).
bmp2grey_spellings = $(call bmp2grey_lower,$(addsuffix _,$(sort $1 $(foreach s,$(basename \
  $(notdir $(bmp2grey_picture_$1))) $(call bmp2grey_value,$1,NAME),$(if $(call \
  bmp2grey_strip,$s,$(bmp2grey_name_chars) . -),,$s)))))
# The variables set that are picture $1's options under another spelling, none of the
# options $2.
bmp2grey_check_misnamed = $(foreach v,$(filter-out $2,$(foreach h,$(filter $(addprefix %:,\
  $(foreach s,$(call bmp2grey_spellings,$1),$(addprefix $s,$(bmp2grey_small_options)))),\
  $(bmp2grey_set_pairs)),$(firstword $(subst :, ,$h)))),$(error bmp2grey.mk: $v is no option: \
  $(bmp2grey_picture_$1)'s options go after its C name, as $(firstword $(foreach \
  o,$(bmp2grey_options),$(if $(filter $(addsuffix $(call bmp2grey_lower,$o),$(call \
  bmp2grey_spellings,$1)),$(call bmp2grey_lower,$v)),$1_$o)))))

# bmp2grey-prepare's options for the picture whose C name is $1, as CMake gives them.
bmp2grey_prepare_options = $(strip $(call bmp2grey_given,$1,--size,SIZE) $(call \
  bmp2grey_given,$1,--crop,CROP) $(call bmp2grey_given,$1,--fit,FIT) $(call \
  bmp2grey_given,$1,--dither,DITHER) $(call bmp2grey_given,$1,--rotate,ROTATE) $(call \
  bmp2grey_given,$1,--background,BACKGROUND) $(call bmp2grey_given,$1,--palette,PALETTE) \
  $(call bmp2grey_given,$1,--red-colour,RED_COLOUR) $(if $(call bmp2grey_on,$1,INVERT),--invert))

# Whether picture $1 has a red plane: RED, or PALETTE grey-red.
bmp2grey_has_red = $(or $(call bmp2grey_on,$1,RED),$(if $(filter grey-red,$(call \
  bmp2grey_value,$1,PALETTE)),1))

# The palette a picture with RED is prepared with when PALETTE does not say (PALETTE grey
# says: a grey picture, whose red plane holds no red).
bmp2grey_red_palette = $(if $(and $(call bmp2grey_on,$1,RED),$(if $(call \
  bmp2grey_value,$1,PALETTE),,1)),--palette grey-red)

# Whether picture $1 is compressed: COMPRESS, ADAPTIVE, ADAPTIVE_RAM or RESTART_EVERY.
bmp2grey_compressed = $(if $(or $(call bmp2grey_on,$1,COMPRESS),$(call \
  bmp2grey_on,$1,ADAPTIVE),$(call bmp2grey_value,$1,ADAPTIVE_RAM),$(call \
  bmp2grey_value,$1,RESTART_EVERY)),1)

# bmp2grey-unit's options for picture $1 named $2 (quoted), but the files.
bmp2grey_unit_options = --name $2 $(strip $(if $(call bmp2grey_on,$1,COMPRESS),--compress) $(if \
  $(call bmp2grey_on,$1,ADAPTIVE),--adaptive) $(call bmp2grey_given,$1,--adaptive-ram,ADAPTIVE_RAM) \
  $(call bmp2grey_given,$1,--restart-every,RESTART_EVERY) $(if $(call bmp2grey_has_red,$1),--red))

# Stops make where program $2 refuses the options $3 of picture $1, in its words, naming the
# variable.
bmp2grey_check_refusal = $(call bmp2grey_refused,$1,$(call bmp2grey_refusal,$2,$3))
bmp2grey_refused = $(if $2,$(error bmp2grey.mk: $(if $(bmp2grey_flag.$(word 2,$2)),$1_$(bmp2grey_flag.$(word \
  2,$2)),$(bmp2grey_picture_$1)): $2))

# A panel of more pixels than bmp2grey-prepare makes, in its words (SIZE is W[xX]H by now).
bmp2grey_check_panel = $(if $(call bmp2grey_value,$1,SIZE),$(call bmp2grey_panel_refused,$1,$(shell \
  awk 'BEGIN { split(ARGV[1], s, /[xX]/); w = s[1] + 0; h = s[2] + 0; if (w * h > 268435456) \
  printf "%d x %d", w, h }' $(call bmp2grey_quote,$(call bmp2grey_value,$1,SIZE)))))
bmp2grey_panel_refused = $(if $2,$(error bmp2grey.mk: $1_SIZE: bmp2grey-prepare: a panel of $2 \
  pixels is more than the 268435456 pixels this program makes; give a smaller --size))

# Stops make at a value of picture $1's options that the programs would refuse: the preparing
# options in bmp2grey-prepare's words, NAME, ADAPTIVE_RAM and RESTART_EVERY in bmp2grey-unit's.
bmp2grey_check_values = $(call bmp2grey_compressed,$1)$(call bmp2grey_has_red,$1)$(if $(call \
  bmp2grey_prepare_options,$1),$(call bmp2grey_check_refusal,$1,$(BMP2GREY_PREPARE),$(call \
  bmp2grey_prepare_options,$1))$(call bmp2grey_check_panel,$1))$(if $(or $(call \
  bmp2grey_value,$1,NAME),$(call bmp2grey_value,$1,ADAPTIVE_RAM),$(call \
  bmp2grey_value,$1,RESTART_EVERY)),$(call bmp2grey_check_refusal,$1,$(BMP2GREY_UNIT),$(call \
  bmp2grey_unit_options,$1,$(call bmp2grey_quote,$(or $(call bmp2grey_value,$1,NAME),$1)))))

# Whether picture $1 (C name $2) goes through bmp2grey-prepare: any picture but a .bmp, or
# one with preparing options.
bmp2grey_prepared = $(if $(or $(call bmp2grey_prepare_options,$2),$(if $(filter .bmp,$(call \
  bmp2grey_lower,$(suffix $1))),,yes)),yes)

# What is known of picture $1 once its options are checked; its files are named after its
# NAME, or its C name.
bmp2grey_learn = $(eval bmp2grey_prepared_$1 := $$(call bmp2grey_prepared,$$(bmp2grey_picture_$1),$1))$(eval \
  bmp2grey_red_$1 := $$(call bmp2grey_has_red,$1))$(eval bmp2grey_compressed_$1 := $$(call \
  bmp2grey_compressed,$1))$(eval bmp2grey_file_$1 := $$(or $$(call bmp2grey_value,$1,NAME),$1))

# --- The names a picture takes -------------------------------------------------------------

# The longest a name may be: NAME_prepared.bmp, the longest of its files' names, in a file
# name's 255 bytes.
bmp2grey_longest_name := 242
bmp2grey_too_long := 243

# The names the picture whose C name is $1 gives, named $2 ($3 in capitals), which no other
# picture may give, as the CMake function counts them: its files (in small letters, for the
# file systems that ignore case) and what its header and the linker show every source. A
# compressed picture may be kept plain, so it gives the array too.
bmp2grey_public_names = $(call bmp2grey_lower,$2.h $2.c $2_grey.c $2.bmp2grey $(if \
  $(bmp2grey_prepared_$1),$2_prepared.bmp)) $2 $3_HEIGHT_PIXELS $3_WIDTH_PIXELS \
  $3_WIDTH_GREY_BYTES BMP2GREY_$3_H $(if $(bmp2grey_red_$1),$2_red $3_WIDTH_RED_BYTES) $(if \
  $(bmp2grey_compressed_$1),$2_each_row $2_rows $(if $(bmp2grey_red_$1),$2_each_row_with_red))
# The names its data unit alone holds, beside the decoder's header.
bmp2grey_unit_names = $(if $(bmp2grey_compressed_$1),$2_z $2_adaptive_z $2_picture $3_READ $(if \
  $(bmp2grey_red_$1),$2_red_z))

# The decoder's own names, as the CMake function reads them: its files, every bmp2grey_ and
# BMP2GREY_ name of its header (a compressed picture's unit includes it) and the functions its
# source defines for the linker.
bmp2grey_decoder_names_of = bmp2grey_rows.h bmp2grey_rows.c $(foreach f,$(wildcard \
  $(BMP2GREY_ROWS_DIR)/bmp2grey_rows.h),$(shell grep -oE '(bmp2grey|BMP2GREY)_[A-Za-z0-9_]+' \
  $(call bmp2grey_arg,$f) | sort -u)) $(foreach f,$(wildcard $(BMP2GREY_ROWS_C)),$(shell awk \
  $(bmp2grey_defined_functions) $(call bmp2grey_arg,$f) | sort -u))
# (The names of the functions a line of C starts to define that are not static; in a variable,
# as make would count its brackets.)
bmp2grey_defined_functions := '/^[a-z][a-z0-9_ ]*[ *]bmp2grey_[A-Za-z0-9_]+\(/ && \
  !/^(static|typedef) / && match($$0, /bmp2grey_[A-Za-z0-9_]+\(/) { print substr($$0, RSTART, \
  RLENGTH - 1) }'

# Picture $1's file itself, in small letters, where it is in this folder under a name
# another's files could take.
bmp2grey_own_file = $(if $(call bmp2grey_same,$(abspath $(dir $1)),$(CURDIR)),$(if $(call \
  bmp2grey_strip,$(notdir $1),$(bmp2grey_name_chars) .),,$(call bmp2grey_lower,$(notdir $1))))

# Stops make where name $2 of the picture whose C name is $1 holds what a file name here
# cannot, or is too long.
bmp2grey_check_name = $(if $(call bmp2grey_strip,$2,$(bmp2grey_name_chars)),$(error \
  bmp2grey.mk: $(bmp2grey_picture_$1): its name $2 holds other characters than ASCII letters, \
  digits and _; give another NAME ($1_NAME)))$(if $(word $(bmp2grey_too_long),$(call \
  bmp2grey_spread,$2,$(bmp2grey_name_chars))),$(error bmp2grey.mk: $(bmp2grey_picture_$1): its \
  name is $(words $(call bmp2grey_spread,$2,$(bmp2grey_name_chars))) characters long, more than \
  the $(bmp2grey_longest_name) that leave room for its longest file, NAME_prepared.bmp, in the \
  255 bytes of a file name; give a shorter NAME ($1_NAME)))

# Claims the names of the picture whose C name is $1, stopping make where the decoder or
# another picture has one of them, or the picture would write over its own file.
bmp2grey_claim = $(call bmp2grey_check_name,$1,$(bmp2grey_file_$1))$(call \
  bmp2grey_claim_names,$1,$(call bmp2grey_public_names,$1,$(bmp2grey_file_$1),$(call \
  bmp2grey_upper,$(bmp2grey_file_$1))),$(call bmp2grey_unit_names,$1,$(bmp2grey_file_$1),$(call \
  bmp2grey_upper,$(bmp2grey_file_$1))),$(call bmp2grey_own_file,$(bmp2grey_picture_$1)))
# Names $2 (public) and $3 (in its unit alone) of picture $1, whose own file is $4.
bmp2grey_claim_names = $(foreach n,$(firstword $(filter $2 $3,$(bmp2grey_decoder_names))),\
  $(error bmp2grey.mk: $(bmp2grey_picture_$1) would give $n, a name of the decoder \
  (bmp2grey_rows.c, bmp2grey_rows.h); give it another NAME ($1_NAME)))$(foreach n,$(firstword \
  $(filter $2,$4)),$(error bmp2grey.mk: $(bmp2grey_picture_$1) would write over itself, as $n; \
  give it another NAME ($1_NAME)))$(foreach n,$(firstword $(filter $2 $4,$(bmp2grey_claimed))),\
  $(error bmp2grey.mk: $(bmp2grey_owner.$n) and $(bmp2grey_picture_$1) would both give $n; give \
  one of them another NAME ($(bmp2grey_owner_c.$n)_NAME or $1_NAME)))$(foreach n,$2 $4,$(eval \
  bmp2grey_owner.$n := $$(bmp2grey_picture_$1))$(eval bmp2grey_owner_c.$n := $1))$(eval \
  bmp2grey_claimed += $2 $4)

# --- The steps that make a picture ---------------------------------------------------------

# The unit's step: picture $1 (named in the comments by its file name, read for the red plane),
# C name $2, files named $3.
# It says a word only when COMPRESS kept the plain plane, which would be no larger: shown.
bmp2grey_unit_step = $(call bmp2grey_quiet,.,$(BMP2GREY_UNIT) $(call bmp2grey_unit_options,$2,$3) \
  $3_grey.c $(call bmp2grey_arg,$1) $3.h $3.c) && { [ -z "$$bmp2grey_out" ] || printf '%s\n' \
  "$$bmp2grey_out"; }

# The steps bmp2grey_add_picture() runs, in the same folders with the same file names, so the
# comment lines (and the files) are the same: picture $3, C name $1, files named $2. (The
# converter takes no options: it is given the picture's bare name, as CMake gives it.)
bmp2grey_make_picture = $(if $(bmp2grey_prepared_$1),$(call bmp2grey_quiet,.,$(BMP2GREY_PREPARE) \
  $(call bmp2grey_prepare_options,$1) $(call bmp2grey_red_palette,$1) $(call bmp2grey_arg,$3) \
  $2_prepared.bmp) && $(call bmp2grey_quiet,.,$(BMP2GREY) $2_prepared.bmp $2_grey.c) && $(call \
  bmp2grey_unit_step,$2_prepared.bmp,$1,$2),$(call bmp2grey_quiet,$(dir $3),$(BMP2GREY) $(call \
  bmp2grey_quote,$(notdir $3)) $(call bmp2grey_quote,$(CURDIR)/$2_grey.c)) && $(call \
  bmp2grey_unit_step,$3,$1,$2))

# What the files of picture $1 (named $2) are made with: the picture, its options and the
# programs, a line each, as written to NAME.bmp2grey.
bmp2grey_options_text = picture $(bmp2grey_picture_$1)$(bmp2grey_newline)prepare $(if \
  $(bmp2grey_prepared_$1),$(strip $(BMP2GREY_PREPARE) $(call bmp2grey_prepare_options,$1) $(call \
  bmp2grey_red_palette,$1)),no)$(bmp2grey_newline)bmp2grey $(BMP2GREY)$(bmp2grey_newline)unit \
  $(strip $(BMP2GREY_UNIT) $(call bmp2grey_unit_options,$1,$2))

# Writes text $2 to file $1 unless it holds that already. (make 4.3 does not always take the
# last newline off what it reads, so the text is the same with one or without.)
bmp2grey_write_once = $(call bmp2grey_write_unless,$1,$2,$(file <$1))
bmp2grey_write_unless = $(if $(or $(call bmp2grey_same,$3,$2),$(call \
  bmp2grey_same,$3,$2$(bmp2grey_newline))),,$(file >$1,$2))

# A path as a prerequisite: make's own characters escaped.
bmp2grey_prerequisite = $(subst |,\|,$(subst ;,\;,$(subst :,\:,$(call bmp2grey_glob_quote,$1))))

# The rules of the picture whose C name is $1, files named $2: made from the picture and its
# options' file; the recipe's words are made now, and expanded once.
define bmp2grey_picture_rules
$2_grey.c $2.h $2.c &: $$(bmp2grey_prerequisite_$1) $2.bmp2grey
	@printf '%s\n' $$(bmp2grey_line_$1)
	@$$(bmp2grey_recipe_$1)
$2.bmp2grey: ;
endef

# Writes the options' file of the picture whose C name is $1 and defines its rules.
bmp2grey_add = $(call bmp2grey_add_as,$1,$(bmp2grey_file_$1))
bmp2grey_add_as = $(call bmp2grey_write_once,$2.bmp2grey,$(call \
  bmp2grey_options_text,$1,$2))$(eval bmp2grey_prerequisite_$1 := $$(call \
  bmp2grey_prerequisite,$$(bmp2grey_picture_$1)))$(eval bmp2grey_line_$1 := $$(call \
  bmp2grey_quote,bmp2grey $$(notdir $$(bmp2grey_picture_$1)) -> $2.h$$(bmp2grey_comma) $2.c))$(eval \
  bmp2grey_recipe_$1 := $$(call bmp2grey_make_picture,$1,$2,$$(bmp2grey_picture_$1)))$(eval $(call \
  bmp2grey_picture_rules,$1,$2))$(eval BMP2GREY_FILES += $2.h $2.c $2_grey.c $2.bmp2grey $(if \
  $(bmp2grey_prepared_$1),$2_prepared.bmp))

# --- The pictures, one step after the other ------------------------------------------------

bmp2grey_c_names :=
bmp2grey_claimed :=
ifneq ($(strip $(BMP2GREY_PICTURES)),)
bmp2grey_set_vars := $(filter-out $(bmp2grey_globals),$(call bmp2grey_set,$(bmp2grey_set_before)))
bmp2grey_set_pairs := $(join $(bmp2grey_set_vars),$(addprefix :,$(call \
  bmp2grey_lower,$(bmp2grey_set_vars))))
bmp2grey_decoder_names := $(sort $(bmp2grey_decoder_names_of))
bmp2grey_steps := $(call bmp2grey_check_file_names,$(BMP2GREY_PICTURES))
bmp2grey_steps := $(foreach bmp2grey_p,$(BMP2GREY_PICTURES),$(foreach c,$(call \
  bmp2grey_c_name_of,$(bmp2grey_p)),$(call bmp2grey_check_c_name,$c,$(bmp2grey_p))$(call \
  bmp2grey_take,$c,$(bmp2grey_p))))
bmp2grey_steps := $(call bmp2grey_check_variables,$(bmp2grey_c_names))
bmp2grey_steps := $(foreach c,$(bmp2grey_c_names),$(call bmp2grey_check_values,$c)$(call \
  bmp2grey_learn,$c))
bmp2grey_steps := $(foreach c,$(bmp2grey_c_names),$(call bmp2grey_claim,$c))
bmp2grey_steps := $(foreach c,$(bmp2grey_c_names),$(call bmp2grey_add,$c))
endif
.DEFAULT_GOAL := $(bmp2grey_default_goal)

# The rules for a NAME.bmp that is not listed, under its own stem. The data unit includes the
# converted file, so make must keep it.
.PRECIOUS: %_grey.c

%_grey.c: %.bmp
	$(BMP2GREY) $(call bmp2grey_quote,$<) $(call bmp2grey_quote,$@)

%.h %.c: %_grey.c
	$(BMP2GREY_UNIT) $(if $(BMP2GREY_COMPRESS),--compress) $(call bmp2grey_arg,$<) $(call \
	  bmp2grey_arg,$*.bmp) $(call bmp2grey_arg,$*.h) $(call bmp2grey_arg,$*.c)

# bmp2grey.mk: make rules that turn pictures into NAME.h (the sizes and the array's
# declaration), NAME.c (the data unit to compile and link) and NAME_grey.c (bmp2grey's own
# file), in the current folder, with the very names and bytes bmp2grey_add_picture() gives:
#   BMP2GREY_PICTURES = my-logo.bmp photo.png   the pictures (paths from here)
#   photo_SIZE = 296x128                        options of one picture, after its C name
#   photo_CROP = 0,40,640,360                   only that area (x,y,width,height as shown)
#   photo_FIT, photo_DITHER, photo_ROTATE, photo_BACKGROUND   as SIZE, with CMake's words
#   photo_INVERT = 1, photo_COMPRESS = 1        (COMPRESS: NAME.h declares NAME_each_row();
#                                               compile $(BMP2GREY_ROWS_C), the decoder, too,
#                                               and link with -Wl,--gc-sections to keep only
#                                               the decoding the pictures use)
#   photo_ADAPTIVE = 1, photo_ADAPTIVE_RAM = 1024, photo_RESTART_EVERY = 16
#                                               compressed as CMake's ADAPTIVE, ADAPTIVE_RAM
#                                               and RESTART_EVERY: odds that learn in 512 (or
#                                               so many) bytes of RAM; restarts for NAME_rows()
#   photo_RED = 1                               the red plane too, NAME_red
#   photo_PALETTE = grey-red, photo_RED_COLOUR = 200,30,20
#                                               dithered to black, grey, white and red, the
#                                               red looking as given (RED prepares so unless
#                                               PALETTE is given; PALETTE grey-red sets RED)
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
# A NAME.bmp that is not listed still makes NAME.h, NAME.c and NAME_grey.c under its own
# stem, as before (BMP2GREY_COMPRESS = yes compresses those).
# The pictures' rules must not become the makefile's default goal.
bmp2grey_default_goal := $(.DEFAULT_GOAL)

BMP2GREY ?= bmp2grey
BMP2GREY_UNIT ?= bmp2grey-unit
BMP2GREY_PREPARE ?= bmp2grey-prepare
BMP2GREY_PICTURES ?=
BMP2GREY_COMPRESS ?=
# The decoder of compressed planes and its header, and the options' words, beside this file
# (or, in the source tree, under src/).
BMP2GREY_ROWS_DIR := $(patsubst %/,%,$(dir $(lastword $(MAKEFILE_LIST))))
BMP2GREY_ROWS_C := $(BMP2GREY_ROWS_DIR)/bmp2grey_rows.c
bmp2grey_choices := $(firstword $(wildcard $(BMP2GREY_ROWS_DIR)/choices.txt \
  $(BMP2GREY_ROWS_DIR)/../src/picture/choices.txt))
ifeq ($(wildcard $(BMP2GREY_ROWS_C)),)
BMP2GREY_ROWS_DIR := $(BMP2GREY_ROWS_DIR)/../src/firmware/rows
BMP2GREY_ROWS_C := $(BMP2GREY_ROWS_DIR)/bmp2grey_rows.c
endif

# A conversion that fails part way must not leave a file that looks up to date.
.DELETE_ON_ERROR:

# A word quoted for the shell.
bmp2grey_quote = '$(subst ','\'',$1)'

# Runs a program in folder $1 with its lines held back; when it fails they are shown, all but
# the converter's usage block (the reason is in the lines above it).
bmp2grey_quiet = bmp2grey_out=$$(cd $(call bmp2grey_quote,$1) && $2 2>&1) || \
  { printf '%s\n' "$$bmp2grey_out" | awk '/^Usage:/ { u = 1; next } u && /^  / { next } \
  { u = 0; print }' >&2; exit 1; }

# The words an option takes, from the table bmp2grey-prepare is built with.
bmp2grey_words = $(shell sed -n 's/^$1 \([^ ]*\) .*/\1/p' $(call bmp2grey_quote,$(bmp2grey_choices)))
bmp2grey_comma := ,
bmp2grey_space := $(subst ,, )

# Stops make when option $2 of picture $1 ($1_$2) is not one of its words.
bmp2grey_check_word = $(if $(and $($1_$2),$(bmp2grey_choices)),$(if $(filter $($1_$2),$(call bmp2grey_words,$3)),,\
  $(error bmp2grey.mk: $1_$2 = $($1_$2) is not one of \
  $(subst $(bmp2grey_space),$(bmp2grey_comma) ,$(strip $(call bmp2grey_words,$3))))))

# Whether a yes/no option is on: 1 is on, empty or 0 off, anything else stops make.
bmp2grey_on = $(if $(filter-out 0,$($1_$2)),$(if $(filter 1,$($1_$2)),1,\
  $(error bmp2grey.mk: $1_$2 = $($1_$2): give 1 (or 0, or leave it empty))))

# Whether picture $1 has a red plane: RED, or PALETTE grey-red.
bmp2grey_red = $(or $(call bmp2grey_on,$1,RED),$(if $(filter grey-red,$($1_PALETTE)),1))

# The palette a picture with RED is prepared with when PALETTE does not say.
bmp2grey_red_palette = $(if $(and $(call bmp2grey_on,$1,RED),$(if $($1_PALETTE),,1)),--palette grey-red)

# bmp2grey-prepare's options for the picture whose C name is $1, checked.
bmp2grey_prepare_args = $(strip \
  $(if $($1_SIZE),--size $(call bmp2grey_quote,$($1_SIZE))) \
  $(if $($1_CROP),--crop $(call bmp2grey_quote,$($1_CROP))) \
  $(call bmp2grey_check_word,$1,FIT,fit)$(if $($1_FIT),--fit $(call bmp2grey_quote,$($1_FIT))) \
  $(call bmp2grey_check_word,$1,DITHER,dither)$(if $($1_DITHER),--dither $(call bmp2grey_quote,$($1_DITHER))) \
  $(call bmp2grey_check_word,$1,ROTATE,rotate)$(if $($1_ROTATE),--rotate $(call bmp2grey_quote,$($1_ROTATE))) \
  $(call bmp2grey_check_word,$1,BACKGROUND,background)$(if $($1_BACKGROUND),--background \
  $(call bmp2grey_quote,$($1_BACKGROUND))) $(if $(call bmp2grey_on,$1,INVERT),--invert) \
  $(call bmp2grey_check_word,$1,PALETTE,palette)$(if $($1_PALETTE),--palette \
  $(call bmp2grey_quote,$($1_PALETTE))) $(if $($1_RED_COLOUR),--red-colour \
  $(call bmp2grey_quote,$($1_RED_COLOUR))))

bmp2grey_lower = $(shell printf '%s' $(call bmp2grey_quote,$1) | tr A-Z a-z)

# Whether picture $1, C name $2, goes through bmp2grey-prepare: any picture but a .bmp, or one
# with preparing options.
bmp2grey_prepared = $(or $(call bmp2grey_prepare_args,$2),$(if $(filter .bmp,$(call \
  bmp2grey_lower,$(suffix $1))),,yes))

# The unit's step: picture $1 (named in the comments by its file name, read for the red plane),
# C name $2, files named $3.
# It says a word only when COMPRESS kept the plain plane, which would be no larger: shown.
bmp2grey_unit_step = $(call bmp2grey_quiet,.,$(BMP2GREY_UNIT) --name $3 $(if $(call \
  bmp2grey_on,$2,COMPRESS),--compress) $(if $(call bmp2grey_on,$2,ADAPTIVE),--adaptive) \
  $(if $($2_ADAPTIVE_RAM),--adaptive-ram $(call bmp2grey_quote,$($2_ADAPTIVE_RAM))) \
  $(if $($2_RESTART_EVERY),--restart-every $(call bmp2grey_quote,$($2_RESTART_EVERY))) \
  $(if $(call bmp2grey_red,$2),--red) $3_grey.c \
  $(call bmp2grey_quote,$1) $3.h $3.c) && { [ -z "$$bmp2grey_out" ] || printf '%s\n' \
  "$$bmp2grey_out"; }

# The steps bmp2grey_add_picture() runs, in the same folders with the same file names, so the
# comment lines (and the files) are the same: picture $1, C name $2, files named $3.
bmp2grey_make_picture = $(if $(call bmp2grey_prepared,$1,$2),$(call bmp2grey_quiet,.,\
  $(BMP2GREY_PREPARE) $(call bmp2grey_prepare_args,$2) $(call bmp2grey_red_palette,$2) \
  $(call bmp2grey_quote,$(abspath $1)) \
  $(call bmp2grey_quote,$(CURDIR)/$3_prepared.bmp)) && $(call bmp2grey_quiet,.,$(BMP2GREY) \
  $3_prepared.bmp $3_grey.c) && $(call bmp2grey_unit_step,$3_prepared.bmp,$2,$3),$(call \
  bmp2grey_quiet,$(dir $1),$(BMP2GREY) $(call bmp2grey_quote,$(notdir $1)) $(call \
  bmp2grey_quote,$(CURDIR)/$3_grey.c)) && $(call bmp2grey_unit_step,$1,$2,$3))

define bmp2grey_picture_rules
$3_grey.c $3.h $3.c &: $1
	@echo "bmp2grey $(notdir $1) -> $3.h, $3.c"
	@$$(call bmp2grey_make_picture,$1,$2,$3)
endef

# The C name of picture $1, from bmp2grey-unit itself, so the rule is the programs' own.
bmp2grey_c_name = $(or $(shell $(BMP2GREY_UNIT) --name-of $(call bmp2grey_quote,$1)),\
  $(error bmp2grey.mk: $(BMP2GREY_UNIT) --name-of $1 gave no name; set BMP2GREY_UNIT to \
  bmp2grey-unit's path))

# A NAME given may hold only what a C name holds (bmp2grey-unit checks the rest), as it names
# files here too.
bmp2grey_name_chars := a b c d e f g h i j k l m n o p q r s t u v w x y z A B C D E F G H I J \
  K L M N O P Q R S T U V W X Y Z 0 1 2 3 4 5 6 7 8 9 _
bmp2grey_strip = $(if $2,$(call bmp2grey_strip,$(subst $(firstword $2),,$1),$(wordlist 2,\
  $(words $2),$2)),$1)
bmp2grey_file_name = $(strip $(if $($1_NAME),$(if $(call bmp2grey_strip,$($1_NAME),$(bmp2grey_name_chars)),\
  $(error bmp2grey.mk: $1_NAME = $($1_NAME): a NAME holds only ASCII letters, digits and _),\
  $($1_NAME)),$1))

bmp2grey_add = $(eval $(call bmp2grey_picture_rules,$1,$2,$(call bmp2grey_file_name,$2)))
$(foreach bmp2grey_p,$(BMP2GREY_PICTURES),$(call bmp2grey_add,$(bmp2grey_p),$(call bmp2grey_c_name,$(bmp2grey_p))))
.DEFAULT_GOAL := $(bmp2grey_default_goal)

# The rules for a NAME.bmp that is not listed, under its own stem. The data unit includes the
# converted file, so make must keep it.
.PRECIOUS: %_grey.c

%_grey.c: %.bmp
	$(BMP2GREY) $< $@

%.h %.c: %_grey.c
	$(BMP2GREY_UNIT) $(if $(BMP2GREY_COMPRESS),--compress) $< $*.bmp $*.h $*.c

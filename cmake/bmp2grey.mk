# bmp2grey.mk: make rules that turn a picture NAME.bmp in the current folder into NAME.h (the
# sizes and the array's declaration) and NAME.c (the data unit to compile and link), around
# bmp2grey's own NAME_grey.c. bmp2grey-unit writes the two, so they hold the very bytes
# bmp2grey_add_picture() writes; the array is the picture's C name (bmp2grey-unit --name-of
# my-logo.bmp prints my_logo), while the files keep the picture's own stem.
#   BMP2GREY = path/to/bmp2grey            (default: bmp2grey on PATH)
#   BMP2GREY_UNIT = path/to/bmp2grey-unit  (default: bmp2grey-unit on PATH)
#   BMP2GREY_COMPRESS = yes                (NAME.h declares NAME_each_row(); compile
#                                           $(BMP2GREY_ROWS_C), the decoder, with NAME.c)
#   include bmp2grey.mk
BMP2GREY ?= bmp2grey
BMP2GREY_UNIT ?= bmp2grey-unit
BMP2GREY_COMPRESS ?=
# The decoder of compressed planes and its header, beside this file.
BMP2GREY_ROWS_DIR := $(patsubst %/,%,$(dir $(lastword $(MAKEFILE_LIST))))
BMP2GREY_ROWS_C := $(BMP2GREY_ROWS_DIR)/bmp2grey_rows.c

# A conversion that fails part way must not leave a file that looks up to date.
.DELETE_ON_ERROR:

# The data unit includes the converted file, so make must keep it.
.PRECIOUS: %_grey.c

%_grey.c: %.bmp
	$(BMP2GREY) $< $@

%.h %.c: %_grey.c
	$(BMP2GREY_UNIT) $(if $(BMP2GREY_COMPRESS),--compress) $< $*.bmp $*.h $*.c

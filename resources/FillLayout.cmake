# Fills a layout template at build time: cmake -DIN=... -DOUT=... -DBANNER=... -DTOOLBAR=...
# and the link settings (-DLD_..._DFM=...) -P FillLayout.cmake
#
# @LD_..._DFM@ become the link settings (quotes already doubled); @LD_BANNER_PICTURE_DATA@
# the banner as a picture's binary layout data: the class name "TBitmap" (with its length
# byte), the bitmap's size in four bytes, low byte first, then the bitmap file itself; and
# @LD_TOOLBAR_BITMAP_DATA@ the four tool bar pictures side by side, as an image list's
# bitmap data (the PNG file).

# Binary layout data: { hex } in lines of 32 bytes.
function(ld_binary_data hex out)
  string(REGEX REPLACE "(................................................................)"
    "\\1\n      " hex "${hex}")
  string(STRIP "${hex}" hex)
  set(${out} "{\n      ${hex}}" PARENT_SCOPE)
endfunction()

file(READ "${TOOLBAR}" png HEX)
string(TOUPPER "${png}" png)
ld_binary_data("${png}" LD_TOOLBAR_BITMAP_DATA)

file(READ "${BANNER}" bmp HEX)
string(TOUPPER "${bmp}" bmp)
string(LENGTH "${bmp}" digits)
math(EXPR size "${digits} / 2")
set(size_le "")
foreach(shift 0 8 16 24)
  math(EXPR byte "(${size} >> ${shift}) & 255" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${byte}" 2 -1 byte)
  string(LENGTH "${byte}" len)
  if(len EQUAL 1)
    set(byte "0${byte}")
  endif()
  string(TOUPPER "${byte}" byte)
  string(APPEND size_le "${byte}")
endforeach()
ld_binary_data("07544269746D6170${size_le}${bmp}" LD_BANNER_PICTURE_DATA)
configure_file("${IN}" "${OUT}" @ONLY)

# Writes OUTPUT, a C++ source that gives the bytes of INPUT as
# penloft::app::startup::app_icon_png(). Run with cmake -P.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}
     "#include \"penloft/app/startup/app_icon.h\"\n"
     "namespace penloft::app::startup {\n"
     "namespace {\nconstexpr uint8_t kBytes[] = {${bytes}};\n}\n"
     "std::span<const uint8_t> app_icon_png() { return kBytes; }\n"
     "}\n")

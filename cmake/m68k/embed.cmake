# Writes INPUT as a C++ byte array named NAME_data with its size NAME_size.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" length)
math(EXPR size "${length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}\nextern const unsigned char ${NAME}_data[];\nextern const unsigned ${NAME}_size;\nconst unsigned char ${NAME}_data[] = {${bytes}};\nconst unsigned ${NAME}_size = ${size};\n")

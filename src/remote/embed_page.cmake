# Writes the remote page's files (DIR) into one C++ include (OUT) as byte arrays, one per file, named
# kPage_ and the file name with '.' as '_': the program then serves them from memory.
#   cmake -DDIR=... -DOUT=... -DFILES="index.html;remote.js" -P embed_page.cmake
set(text "// Made by src/remote/embed_page.cmake from src/remote/page/; do not edit.\n")
foreach(name IN LISTS FILES)
  file(READ "${DIR}/${name}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(MAKE_C_IDENTIFIER "${name}" id)
  string(APPEND text "constexpr unsigned char kPage_${id}[] = {${bytes}};\n")
endforeach()
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")

# Writes a C++ source that holds the text of IN as a string_view named NAME in
# namespace NAMESPACE: the report page template is kept as an HTML file in the
# source tree and compiled into the program, so the page is one file at run time.
file(READ "${IN}" text)
string(FIND "${text}" ")zelk_embed\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} contains the raw-string delimiter )zelk_embed\"")
endif()
file(WRITE "${OUT}.tmp"
  "// Written at build time from ${IN}; edit that file.\n"
  "#include <string_view>\n"
  "namespace ${NAMESPACE} {\n"
  "extern const std::string_view ${NAME};\n"
  "const std::string_view ${NAME} = R\"zelk_embed(${text})zelk_embed\";\n"
  "}\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")

# Writes IN as a raw string literal into OUT.
file(READ "${IN}" content)
string(FIND "${content}" ")embed\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${IN} contains the raw-string delimiter")
endif()
file(WRITE "${OUT}.tmp" "#include <string_view>\nnamespace ${NS} {\nextern const std::string_view ${SYMBOL};\nconst std::string_view ${SYMBOL} = R\"embed(${content})embed\";\n}\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)

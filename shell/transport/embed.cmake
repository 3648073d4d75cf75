# Writes a C++ source holding the page-side transport scripts as raw string literals.
# Run as: cmake -DPAGE=... -DRELAY=... -DOUTPUT=... -P embed.cmake
file(READ "${PAGE}" page)
file(READ "${RELAY}" relay)
foreach(text IN ITEMS "${page}" "${relay}")
  string(FIND "${text}" ")JS\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "a transport script contains the literal's end marker")
  endif()
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from shell/transport/*.js; do not edit.\n"
  "#include \"shell/transport_scripts.h\"\n"
  "namespace shell::scripts {\n"
  "const char* const kPage = R\"JS(${page})JS\";\n"
  "const char* const kRelay = R\"JS(${relay})JS\";\n"
  "}\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

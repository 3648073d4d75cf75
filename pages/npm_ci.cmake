# Runs `npm ci` in PAGES_DIR unless node_modules already matches package-lock.json
# (npm records what it installed in node_modules/.package-lock.json).
set(lock ${PAGES_DIR}/package-lock.json)
set(installed ${PAGES_DIR}/node_modules/.package-lock.json)
if(EXISTS ${installed} AND NOT ${lock} IS_NEWER_THAN ${installed})
  return()
endif()
execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${PAGES_DIR} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "npm ci failed in ${PAGES_DIR}")
endif()

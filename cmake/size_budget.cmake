# Prints the size of a built file against its budget, and fails the build
# when the file is over it.
file(SIZE ${FILE} size)
get_filename_component(name ${FILE} NAME)
math(EXPR left "${BUDGET} - ${size}")
message(STATUS "${name}: ${size} bytes (budget ${BUDGET}, ${left} to spare)")
if(size GREATER BUDGET)
  message(FATAL_ERROR "${name} is over its budget of ${BUDGET} bytes")
endif()

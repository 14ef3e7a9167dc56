# Prints the size of LOREFIX.COM against its budget.
file(SIZE ${COM} size)
math(EXPR left "4096 - ${size}")
message(STATUS "LOREFIX.COM: ${size} bytes (budget 4096, ${left} to spare)")

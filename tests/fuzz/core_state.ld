/* The core's variables, gathered from its objects (the only ones in a
   folder named fuzzcore) into one section between two symbols, so that the
   fuzz target can give each run the state a process starts with. */
SECTIONS
{
  .lorefix_state : {
    lorefix_state_begin = .;
    *fuzzcore*(.data .data.* .bss .bss.*)
    lorefix_state_end = .;
  }
}
INSERT AFTER .bss;

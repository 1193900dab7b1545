// Links the interface font collection into the program. The assembler copies the
// file's bytes straight into read-only data, which keeps the build fast however
// large the collection is. QUODA_INTERFACE_FONT_PATH names the file (set by the
// build).

#ifndef QUODA_INTERFACE_FONT_PATH
#error "QUODA_INTERFACE_FONT_PATH must name the interface font collection"
#endif

__asm__(
    ".section .rodata.quoda_interface_font,\"a\",@progbits\n"
    ".balign 16\n"
    ".globl quoda_interface_font_start\n"
    "quoda_interface_font_start:\n"
    ".incbin \"" QUODA_INTERFACE_FONT_PATH "\"\n"
    ".globl quoda_interface_font_end\n"
    "quoda_interface_font_end:\n"
    ".previous\n");

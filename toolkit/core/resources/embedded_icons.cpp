// Links the icon sheets (SVG files in icons/) into the program; the assembler copies
// each file's bytes into read-only data and a NUL after it, so the parser can take
// them as text. QUODA_ICON_DIR names the folder (set by the build).

#ifndef QUODA_ICON_DIR
#error "QUODA_ICON_DIR must name the icon sheet folder"
#endif

#define QUODA_EMBED_SHEET(sym, file)                      \
  ".globl " #sym "_start\n" #sym "_start:\n"             \
  ".incbin \"" QUODA_ICON_DIR "/" file "\"\n"              \
  ".globl " #sym "_end\n" #sym "_end:\n"                   \
  ".byte 0\n"

__asm__(
    ".section .rodata.quoda_icon_sheets,\"a\",@progbits\n"
    QUODA_EMBED_SHEET(quoda_icons_app16, "app16.svg")
    QUODA_EMBED_SHEET(quoda_icons_app24, "app24.svg")
    QUODA_EMBED_SHEET(quoda_icons_inspector24, "inspector24.svg")
    QUODA_EMBED_SHEET(quoda_icons_tool24, "tool24.svg")
    ".previous\n");

#pragma once
// Modules built into the program's own file: the parts that load many libraries of their own
// (curl's, GStreamer's) are loaded from there when first needed, so the window comes up without
// those libraries, and no file beside the program can be missing, damaged or foreign.

// Puts the module file `file` (a string literal: where the build wrote it) into the program's
// read-only data, from `name`_begin to `name`_end. Used once, outside any namespace.
#define KALV_EMBED_MODULE(name, file)                                                                        \
    asm(".section .rodata." #name ", \"a\"\n"                                                                \
        "    .balign 64\n"                                                                                   \
        "    .globl " #name "_begin\n"                                                                       \
        "    .hidden " #name "_begin\n" #name "_begin:\n"                                                    \
        "    .incbin \"" file "\"\n"                                                                         \
        "    .globl " #name "_end\n"                                                                         \
        "    .hidden " #name "_end\n" #name "_end:\n"                                                        \
        "    .previous\n");                                                                                  \
    extern "C" const char name##_begin[];                                                                    \
    extern "C" const char name##_end[]

namespace kalv::platform {

// The module's entry named `entry`, the module being the bytes from `begin` to `end`; nothing,
// said on stderr under `what`, when it cannot be loaded. Each call loads the module once more:
// call it once. A module is never unloaded (its libraries keep process-wide state).
void* load_module_entry(const char* what, const char* begin, const char* end, const char* entry);

} // namespace kalv::platform

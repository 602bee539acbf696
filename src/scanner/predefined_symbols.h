#pragma once
// The symbols Free Pascal 3.2.2 defines before it reads a source, for
// Linux on x86-64, as "fpc -va" lists them; the mode's own symbols are in
// the mode table.
#include <array>
#include <cstdint>
#include <string_view>

namespace kelda {

struct PredefinedValue {
  std::string_view name;
  std::int64_t value;
};

inline constexpr std::array<std::string_view, 75> predefinedSymbols{{
    "LINUX",
    "UNIX",
    "HASUNIX",
    "FPC_HAS_WINLIKERESOURCES",
    "CONSOLE",
    "FPC",
    "VER3",
    "VER3_2",
    "VER3_2_2",
    "FPC_HAS_OPERATOR_ENUMERATOR",
    "FPC_HAS_CONSTREF",
    "FPC_STATICRIPFIXED",
    "FPC_VARIANTCOPY_FIXED",
    "FPC_DYNARRAYCOPY_FIXED",
    "FPC_HAS_MEMBAR",
    "FPC_SETBASE_USED",
    "FPC_HAS_FEATURE_SUPPORT",
    "CPUATHLON64",
    "FPUSSE64",
    "FPC_ABI_DEFAULT",
    "CPUX86_64",
    "CPUAMD64",
    "CPU64",
    "CPUX64",
    "CPUINT64",
    "FPC_HAS_INTERNAL_ABS_LONG",
    "FPC_HAS_INTERNAL_ABS_INT64",
    "FPC_HAS_UNICODESTRING",
    "FPC_RTTI_PACKSET1",
    "FPC_HAS_CPSTRING",
    "FPC_HAS_RIP_RELATIVE",
    "FPC_HAS_CEXTENDED",
    "FPC_HAS_RESSTRINITS",
    "FPC_HAS_INTERNAL_ROX",
    "FPC_HAS_INTERNAL_SAR",
    "INTERNAL_BACKTRACE",
    "STR_CONCAT_PROCS",
    "REGCALL",
    "ENDIAN_LITTLE",
    "FPC_LITTLE_ENDIAN",
    "CPUX86_HAS_CMOV",
    "CPUX86_HAS_SSEUNIT",
    "CPUX86_HAS_SSE2",
    "FPC_HAS_TYPE_SINGLE",
    "FPC_HAS_TYPE_DOUBLE",
    "FPC_HAS_TYPE_EXTENDED",
    "FPC_HAS_INTERNAL_BSF",
    "FPC_HAS_INTERNAL_BSR",
    "FPC_LINK_STATIC",
    "FPC_HAS_INDIRECT_ENTRY_INFORMATION",
    "FPC_WIDESTRING_EQUAL_UNICODESTRING",
    "FPC_HAS_FEATURE_HEAP",
    "FPC_HAS_FEATURE_INITFINAL",
    "FPC_HAS_FEATURE_RTTI",
    "FPC_HAS_FEATURE_CLASSES",
    "FPC_HAS_FEATURE_EXCEPTIONS",
    "FPC_HAS_FEATURE_EXITCODE",
    "FPC_HAS_FEATURE_ANSISTRINGS",
    "FPC_HAS_FEATURE_WIDESTRINGS",
    "FPC_HAS_FEATURE_TEXTIO",
    "FPC_HAS_FEATURE_CONSOLEIO",
    "FPC_HAS_FEATURE_FILEIO",
    "FPC_HAS_FEATURE_RANDOM",
    "FPC_HAS_FEATURE_VARIANTS",
    "FPC_HAS_FEATURE_OBJECTS",
    "FPC_HAS_FEATURE_DYNARRAYS",
    "FPC_HAS_FEATURE_THREADING",
    "FPC_HAS_FEATURE_COMMANDARGS",
    "FPC_HAS_FEATURE_PROCESSES",
    "FPC_HAS_FEATURE_STACKCHECK",
    "FPC_HAS_FEATURE_DYNLIBS",
    "FPC_HAS_FEATURE_SOFTFPU",
    "FPC_HAS_FEATURE_OBJECTIVEC1",
    "FPC_HAS_FEATURE_RESOURCES",
    "FPC_HAS_FEATURE_UNICODESTRINGS",
}};

// The numeric macros, which {$IF} compares; each is defined as well.
inline constexpr std::array<PredefinedValue, 5> predefinedValues{{
    {"FPC_VERSION", 3},
    {"FPC_RELEASE", 2},
    {"FPC_PATCH", 2},
    {"FPC_FULLVERSION", 30202},
    {"FPC_STACKALIGNMENT", 16},
}};
static_assert(predefinedValues[3].value == predefinedValues[0].value * 10000 +
                                               predefinedValues[1].value * 100 +
                                               predefinedValues[2].value);

// The sizes in bytes of the built-in types on the same target, which
// {$IF SizeOf(...)} compares once System is loaded. Integer is not here: it
// is System's two bytes until a mode's own unit redefines it.
inline constexpr std::array<PredefinedValue, 31> builtinTypeSizes{{
    {"ANSICHAR", 1},  {"BOOLEAN", 1},    {"BYTE", 1},      {"BYTEBOOL", 1}, {"CARDINAL", 4},
    {"CHAR", 1},      {"COMP", 8},       {"CURRENCY", 8},  {"DOUBLE", 8},   {"DWORD", 4},
    {"EXTENDED", 10}, {"INT64", 8},      {"LONGBOOL", 4},  {"LONGINT", 4},  {"LONGWORD", 4},
    {"NATIVEINT", 8}, {"NATIVEUINT", 8}, {"PCHAR", 8},     {"POINTER", 8},  {"PTRINT", 8},
    {"PTRUINT", 8},   {"QWORD", 8},      {"QWORDBOOL", 8}, {"REAL", 8},     {"SHORTINT", 1},
    {"SINGLE", 4},    {"SIZEINT", 8},    {"SIZEUINT", 8},  {"SMALLINT", 2}, {"WIDECHAR", 2},
    {"WORD", 2},
}};

}  // namespace kelda

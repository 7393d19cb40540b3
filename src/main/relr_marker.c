/* An executable with packed relative relocations must say it needs the C library that reads
   them: a reference to its GLIBC_ABI_DT_RELR version marks that (linkers from LLVM 15 on add it
   by themselves). Kept through --gc-sections by `retain`. */
__asm__(".symver vantor_relr_marker, GLIBC_ABI_DT_RELR@GLIBC_ABI_DT_RELR");
extern char vantor_relr_marker;
__attribute__((used, retain)) char* const vantor_relr_reference = &vantor_relr_marker;

/* Helpers the 68000 code in this tree links with. */
#ifndef M68K_RUNTIME_H
#define M68K_RUNTIME_H
void* memset(void* d, int c, unsigned long n);
void* memcpy(void* d, const void* s, unsigned long n);
#endif

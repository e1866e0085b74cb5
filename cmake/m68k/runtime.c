/* 32-bit multiply and divide for the 68000, whose MULU/DIVU work on 16 bits, and the two
   memory helpers the compiler may call. */
#include "m68k_runtime.h"

unsigned long __mulsi3(unsigned long a, unsigned long b) {
    unsigned short al = a, ah = a >> 16, bl = b, bh = b >> 16;
    unsigned long low = (unsigned long)al * bl; /* MULU */
    unsigned short cross = (unsigned short)(al * bh + ah * bl);
    return low + ((unsigned long)cross << 16);
}

static unsigned long udivmod(unsigned long n, unsigned long d, unsigned long* remainder) {
    unsigned long q = 0, r = 0;
    int i;
    if (d == 0) {
        *remainder = n;
        return 0xFFFFFFFFul;
    }
    if (d < 0x10000ul && (n >> 16) < d) {
        /* Fits one DIVU: 32/16 with a 16-bit quotient. */
        *remainder = n % (unsigned short)d;
        return n / (unsigned short)d;
    }
    for (i = 31; i >= 0; --i) {
        r = (r << 1) | ((n >> i) & 1);
        if (r >= d) {
            r -= d;
            q |= 1ul << i;
        }
    }
    *remainder = r;
    return q;
}

unsigned long __udivsi3(unsigned long n, unsigned long d) {
    unsigned long r;
    return udivmod(n, d, &r);
}

unsigned long __umodsi3(unsigned long n, unsigned long d) {
    unsigned long r;
    udivmod(n, d, &r);
    return r;
}

long __divsi3(long n, long d) {
    unsigned long r;
    int negative = (n < 0) != (d < 0);
    unsigned long q = udivmod(n < 0 ? -(unsigned long)n : (unsigned long)n,
                              d < 0 ? -(unsigned long)d : (unsigned long)d, &r);
    return negative ? -(long)q : (long)q;
}

long __modsi3(long n, long d) {
    unsigned long r;
    udivmod(n < 0 ? -(unsigned long)n : (unsigned long)n, d < 0 ? -(unsigned long)d : (unsigned long)d, &r);
    return n < 0 ? -(long)r : (long)r;
}

void* memset(void* d, int c, unsigned long n) {
    unsigned char* p = d;
    while (n--) *p++ = (unsigned char)c;
    return d;
}

void* memcpy(void* d, const void* s, unsigned long n) {
    unsigned char* p = d;
    const unsigned char* q = s;
    while (n--) *p++ = *q++;
    return d;
}

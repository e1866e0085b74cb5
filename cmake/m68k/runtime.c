/* 32-bit multiply and divide for the 68000, whose MULU/DIVU work on 16 bits, and the two
   memory helpers the compiler may call. */
#include "m68k_runtime.h"

/* The compiler would turn any C multiply or divide here back into a call of these helpers,
   so the 16-bit instructions are written out. */
static inline unsigned long mulu16(unsigned short a, unsigned short b) {
    unsigned long r = a;
    __asm__("mulu.w %1,%0" : "+d"(r) : "d"(b));
    return r;
}

/* n / d with the remainder in the upper word; the quotient must fit 16 bits. */
static inline unsigned long divu16(unsigned long n, unsigned short d) {
    __asm__("divu.w %1,%0" : "+d"(n) : "d"(d));
    return n;
}

unsigned long __mulsi3(unsigned long a, unsigned long b) {
    unsigned short al = a, ah = a >> 16, bl = b, bh = b >> 16;
    unsigned short cross = (unsigned short)(mulu16(al, bh) + mulu16(ah, bl));
    return mulu16(al, bl) + ((unsigned long)cross << 16);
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
        unsigned long qr = divu16(n, (unsigned short)d);
        *remainder = qr >> 16;
        return qr & 0xFFFF;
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

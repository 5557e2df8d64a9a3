// Basic types of the platform face. Widths are the 16/32-bit ones the program was written for;
// ULONGLONG is ours, for the figures that real Linux volumes need.
#pragma once
#include <cstddef>
#include <cstdint>

typedef unsigned short USHORT;
typedef short SHORT;
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uint64_t ULONGLONG;
typedef int64_t LONGLONG;
typedef unsigned char UCHAR;
typedef unsigned char BYTE;
typedef char CHAR;
typedef USHORT BOOL;
typedef void VOID;
typedef void* PVOID;
typedef char* PSZ;
typedef const char* PCSZ;
typedef char* PCH;
typedef const char* PCCH;
typedef BYTE* PBYTE;
typedef USHORT* PUSHORT;
typedef ULONG* PULONG;
typedef LONG* PLONG;
typedef LONG FIXED;  // 16.16 fixed point

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define EXPENTRY

// Handles name an entry of a table with a generation count (high 16 bits), never a pointer.
// 0 is null; 1 to 15 are reserved for the special values below.
typedef ULONG LHANDLE;
typedef LHANDLE HWND;
typedef LHANDLE HAB;
typedef LHANDLE HMQ;
typedef LHANDLE HPS;
typedef LHANDLE HDC;
typedef LHANDLE HMODULE;
typedef HWND* PHWND;
#define NULLHANDLE ((LHANDLE)0)

// Message parameters carry 32-bit values in the program and a pointer where the platform needs
// one, so they are as wide as a pointer.
typedef uintptr_t MPARAM;
typedef uintptr_t MRESULT;

#define MPVOID ((MPARAM)0)
#define MPFROMP(p) ((MPARAM)(uintptr_t)(p))
#define MPFROMHWND(h) ((MPARAM)(ULONG)(h))
#define MPFROMLONG(l) ((MPARAM)(ULONG)(l))
#define MPFROMSHORT(s) ((MPARAM)(USHORT)(s))
#define MPFROM2SHORT(s1, s2) ((MPARAM)(((ULONG)(USHORT)(s1)) | (((ULONG)(USHORT)(s2)) << 16)))
#define MPFROMSH2CH(s, c1, c2) \
  ((MPARAM)(((ULONG)(USHORT)(s)) | (((ULONG)(UCHAR)(c1)) << 16) | (((ULONG)(UCHAR)(c2)) << 24)))
#define PVOIDFROMMP(mp) ((PVOID)(mp))
#define HWNDFROMMP(mp) ((HWND)(ULONG)(mp))
#define LONGFROMMP(mp) ((ULONG)(mp))
#define SHORT1FROMMP(mp) ((USHORT)(ULONG)(mp))
#define SHORT2FROMMP(mp) ((USHORT)(((ULONG)(mp)) >> 16))
#define CHAR1FROMMP(mp) ((UCHAR)(ULONG)(mp))
#define CHAR2FROMMP(mp) ((UCHAR)(((ULONG)(mp)) >> 8))
#define CHAR3FROMMP(mp) ((UCHAR)(((ULONG)(mp)) >> 16))
#define CHAR4FROMMP(mp) ((UCHAR)(((ULONG)(mp)) >> 24))
#define MRFROMLONG(l) ((MRESULT)(ULONG)(l))
#define MRFROMSHORT(s) ((MRESULT)(USHORT)(s))
#define LONGFROMMR(mr) ((ULONG)(mr))
#define SHORT1FROMMR(mr) ((USHORT)(ULONG)(mr))

#define LOUSHORT(l) ((USHORT)(ULONG)(l))
#define HIUSHORT(l) ((USHORT)(((ULONG)(l)) >> 16))

typedef struct _POINTL {
  LONG x;
  LONG y;
} POINTL, *PPOINTL;

typedef struct _RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight;
  LONG yTop;
} RECTL, *PRECTL;

typedef MRESULT(EXPENTRY FNWP)(HWND, USHORT, MPARAM, MPARAM);
typedef FNWP* PFNWP;

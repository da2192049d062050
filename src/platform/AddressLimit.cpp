#include "platform/AddressLimit.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#endif

void ShareHeapsUnderAddressLimit()
{
#if defined(__GLIBC__)
  struct rlimit Limit;
  if (::getrlimit(RLIMIT_AS, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY)
    (void)::mallopt(M_ARENA_MAX, 1);
#endif
}

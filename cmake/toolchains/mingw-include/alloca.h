/* MinGW keeps alloca() in malloc.h. */
#include <malloc.h>

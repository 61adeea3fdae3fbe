/* A small runtime for wasm2c output, made to live inside a plug-in host.
 *
 * The stock runtime installs a process-wide signal handler for memory checks,
 * keeps a global call-depth counter and a global trap target: none of that is
 * safe in a host that runs several plug-in instances on several threads. Here
 * memory is checked explicitly by the generated code, there is no depth
 * counter (the module has no unbounded recursion; its own stack lives in its
 * linear memory and is checked like any other access) and each thread has its
 * own trap target, set by wasm_guarded_call().
 * SPDX-License-Identifier: GPL-3.0-or-later */
#include "wasm_runtime.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#if WASM_RT_MEMCHECK_SIGNAL_HANDLER || WASM_RT_USE_STACK_DEPTH_COUNT
#error "build with WASM_RT_MEMCHECK_SIGNAL_HANDLER=0 and WASM_RT_USE_STACK_DEPTH_COUNT=0"
#endif

#define PAGE_SIZE 65536u

static _Thread_local jmp_buf* trap_target;
static bool initialized;

void wasm_rt_init(void) { initialized = true; }
bool wasm_rt_is_initialized(void) { return initialized; }
void wasm_rt_free(void) {}

void wasm_rt_trap(wasm_rt_trap_t code) {
  if (trap_target != NULL)
    longjmp(*trap_target, (int)code);
  abort(); /* a trap outside a guarded call is a bug of ours */
}

wasm_rt_trap_t wasm_guarded_call(void (*fn)(void*), void* context) {
  jmp_buf target;
  jmp_buf* volatile previous = trap_target;
  int code = setjmp(target);
  if (code == 0) {
    trap_target = &target;
    fn(context);
    trap_target = previous;
    return WASM_RT_TRAP_NONE;
  }
  trap_target = previous;
  return (wasm_rt_trap_t)code;
}

/* Function types: registered once per process, from the module's init. */
enum { MAX_TYPES = 64, MAX_VALUES = 24 };
static struct {
  uint32_t params, results;
  wasm_rt_type_t values[MAX_VALUES];
} types[MAX_TYPES];
static uint32_t type_count;

uint32_t wasm_rt_register_func_type(uint32_t params, uint32_t results, ...) {
  wasm_rt_type_t values[MAX_VALUES];
  uint32_t n = params + results;
  if (n > MAX_VALUES)
    wasm_rt_trap(WASM_RT_TRAP_EXHAUSTION);
  va_list args;
  va_start(args, results);
  for (uint32_t i = 0; i < n; ++i)
    values[i] = (wasm_rt_type_t)va_arg(args, int);
  va_end(args);

  for (uint32_t t = 0; t < type_count; ++t)
    if (types[t].params == params && types[t].results == results &&
        memcmp(types[t].values, values, n * sizeof values[0]) == 0)
      return t + 1;
  if (type_count == MAX_TYPES)
    wasm_rt_trap(WASM_RT_TRAP_EXHAUSTION);
  types[type_count].params = params;
  types[type_count].results = results;
  memcpy(types[type_count].values, values, n * sizeof values[0]);
  return ++type_count;
}

void wasm_rt_allocate_memory(wasm_rt_memory_t* memory, uint32_t initial_pages, uint32_t max_pages) {
  memory->data = NULL;
  memory->pages = memory->size = 0;
  memory->max_pages = max_pages;
  if (initial_pages > 65535u || initial_pages > max_pages)
    wasm_rt_trap(WASM_RT_TRAP_EXHAUSTION);
  if (initial_pages > 0) {
    /* calloc takes fresh zero pages from the system: untouched pages cost no memory. */
    memory->data = calloc(initial_pages, PAGE_SIZE);
    if (memory->data == NULL)
      wasm_rt_trap(WASM_RT_TRAP_EXHAUSTION);
  }
  memory->pages = initial_pages;
  memory->size = initial_pages * PAGE_SIZE;
}

uint32_t wasm_rt_grow_memory(wasm_rt_memory_t* memory, uint32_t delta) {
  uint32_t old_pages = memory->pages;
  uint64_t new_pages = (uint64_t)old_pages + delta;
  if (new_pages > memory->max_pages || new_pages > 65535u)
    return UINT32_MAX;
  if (delta == 0)
    return old_pages;
  size_t new_size = (size_t)new_pages * PAGE_SIZE;
  uint8_t* data = realloc(memory->data, new_size);
  if (data == NULL)
    return UINT32_MAX;
  memset(data + memory->size, 0, new_size - memory->size);
  memory->data = data;
  memory->pages = (uint32_t)new_pages;
  memory->size = (uint32_t)new_size;
  return old_pages;
}

void wasm_rt_free_memory(wasm_rt_memory_t* memory) {
  free(memory->data);
  memory->data = NULL;
  memory->pages = memory->size = 0;
}

void wasm_rt_allocate_funcref_table(wasm_rt_funcref_table_t* table, uint32_t elements, uint32_t max_elements) {
  table->size = 0;
  table->max_size = max_elements;
  table->data = elements ? calloc(elements, sizeof(wasm_rt_funcref_t)) : NULL;
  if (elements && table->data == NULL)
    wasm_rt_trap(WASM_RT_TRAP_EXHAUSTION);
  table->size = elements;
}

void wasm_rt_free_funcref_table(wasm_rt_funcref_table_t* table) {
  free(table->data);
  table->data = NULL;
  table->size = 0;
}

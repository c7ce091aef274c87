/* Start-up for a Cortex-M3 without a C library: the vector table, the copy of .data into RAM
 * and the clearing of .bss, then main, then the end of the run through semihosting. */
#include <stddef.h>
#include <stdint.h>

#include "semihosting.h"

extern uint32_t __data_load[], __data_start[], __data_end[], __bss_start[], __bss_end[];
extern uint32_t __stack_top[];
int main(void);

static void semihosting_call(uint32_t operation, const void* argument) {
    register uint32_t r0 __asm__("r0") = operation;
    register const void* r1 __asm__("r1") = argument;
    __asm__ volatile("bkpt 0xAB" : "+r"(r0) : "r"(r1) : "memory");
}

void semihosting_write(const char* text) {
    semihosting_call(0x04, text); /* SYS_WRITE0 */
}

void semihosting_exit(int status) {
    /* SYS_EXIT with ADP_Stopped_ApplicationExit; on 32-bit ARM the status cannot be passed. */
    (void)status;
    semihosting_call(0x18, (const void*)0x20026);
    for (;;) {
    }
}

void reset_handler(void) {
    for (uint32_t *from = __data_load, *to = __data_start; to < __data_end;) {
        *to++ = *from++;
    }
    for (uint32_t* to = __bss_start; to < __bss_end;) {
        *to++ = 0;
    }
    semihosting_exit(main());
}

static void fault_handler(void) {
    semihosting_write("fault\n");
    semihosting_exit(1);
}

/* The initial stack pointer, then the handlers: reset, NMI, hard fault. */
__attribute__((section(".vectors"), used)) static void (*const vectors[])(void) = {
    (void (*)(void))__stack_top,
    reset_handler,
    fault_handler,
    fault_handler,
};

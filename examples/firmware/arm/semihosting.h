/* The two semihosting calls the firmware needs: text to the debugger's console, and the end
 * of the run. */
#pragma once

void semihosting_write(const char* text);
void semihosting_exit(int status) __attribute__((noreturn));

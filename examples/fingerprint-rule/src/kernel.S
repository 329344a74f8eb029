#include "../common/registers.inc"
	mov r1, #4

#include "../common/registers.inc"
#include "board/pins.inc"
#include "local.inc"
	mov r1, #4

// SPDX-License-Identifier: GPL-2.0
/* zv_fliptick: on load, toggles user-mode access to the time-stamp counter on every online processor
   with one cross-call. Unloading changes nothing. */
#include <asm/tlbflush.h>
#include <linux/module.h>
#include <linux/smp.h>

#include "tick_toggle.h"

/* Runs on each processor with interrupts off (on_each_cpu). */
static void flip_TICK_register(void* unused) {
    unsigned long cr4 = cr4_read_shadow();

    cr4_update_irqsoff(zv_toggle_set_bits(cr4), zv_toggle_clear_bits(cr4));
}

static int __init zv_fliptick_init(void) {
    on_each_cpu(flip_TICK_register, NULL, 1);
    return 0;
}

static void __exit zv_fliptick_exit(void) {}

module_init(zv_fliptick_init);
module_exit(zv_fliptick_exit);

MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Zorvak 2.5 TICK module");
MODULE_VERSION("1");

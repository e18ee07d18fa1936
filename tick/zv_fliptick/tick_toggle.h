/* The toggle of zv_fliptick, kept apart from the module so that a user-mode test can check it.
   On x86-64, user-mode reads of the time-stamp counter are forbidden while CR4.TSD (bit 2) is set;
   the module inverts that bit on every processor, so loading it twice leaves the access as it was.
   Pure functions over a CR4 value; no kernel or C library headers. */
#ifndef ZV_FLIPTICK_TICK_TOGGLE_H
#define ZV_FLIPTICK_TICK_TOGGLE_H

#define ZV_CR4_TSD (1UL << 2)

/* The CR4 value after one toggle. */
static inline unsigned long zv_toggled_cr4(unsigned long cr4) {
    return cr4 ^ ZV_CR4_TSD;
}

/* The bits to set and to clear (cr4_update_irqsoff's arguments) for that toggle. */
static inline unsigned long zv_toggle_set_bits(unsigned long cr4) {
    return zv_toggled_cr4(cr4) & ZV_CR4_TSD & ~cr4;
}
static inline unsigned long zv_toggle_clear_bits(unsigned long cr4) {
    return cr4 & ZV_CR4_TSD & ~zv_toggled_cr4(cr4);
}

/* 1 when user mode may read the counter under this CR4 value. */
static inline int zv_user_reads_counter(unsigned long cr4) {
    return (cr4 & ZV_CR4_TSD) == 0;
}

#endif

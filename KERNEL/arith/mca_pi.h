// pi by the Chudnovsky series (see arith/mca_pi.cpp).
#ifndef KALIX_KERNEL_ARITH_MCA_PI_H
#define KALIX_KERNEL_ARITH_MCA_PI_H

#include "arith/mca_pari.h"

// pi as a real of p words, equal to MCAP::mppi(p) (rounded to nearest) but
// computed here by the Chudnovsky series, uncached.
MCAT_gen MCA_series_pi(long p);

#endif

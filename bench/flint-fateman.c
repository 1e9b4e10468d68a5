/* Fateman's product f*(f + 1), f = (1 + x1 + ... + xn)^20, by FLINT's
 * fmpz_mpoly_mul on one thread: a reference for bench/compare-flint.sh only
 * (the kernel does not use FLINT). Prints "FLT <ms>" (processor time of the
 * product) and the number of terms.
 *   flint-fateman <variables> */
#include <flint/fmpz_mpoly.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double cpu_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    const int n = argc > 1 ? atoi(argv[1]) : 4;
    if (n < 1 || n > 8) {
        fprintf(stderr, "flint-fateman: 1 to 8 variables\n");
        return 2;
    }
    fmpz_mpoly_ctx_t ctx;
    fmpz_mpoly_t f, g, h;
    fmpz_mpoly_ctx_init(ctx, n, ORD_LEX);
    fmpz_mpoly_init(f, ctx);
    fmpz_mpoly_init(g, ctx);
    fmpz_mpoly_init(h, ctx);
    fmpz_mpoly_set_ui(f, 1, ctx);
    for (int i = 0; i < n; ++i) {
        fmpz_mpoly_gen(h, i, ctx);
        fmpz_mpoly_add(f, f, h, ctx);
    }
    fmpz_mpoly_pow_ui(f, f, 20, ctx);
    fmpz_mpoly_add_ui(g, f, 1, ctx);
    const double t0 = cpu_ms();
    fmpz_mpoly_mul(h, f, g, ctx);
    const double t1 = cpu_ms();
    printf("FLT %.0f\nterms %ld\n", t1 - t0, (long)fmpz_mpoly_length(h, ctx));
    fmpz_mpoly_clear(f, ctx);
    fmpz_mpoly_clear(g, ctx);
    fmpz_mpoly_clear(h, ctx);
    fmpz_mpoly_ctx_clear(ctx);
    return 0;
}

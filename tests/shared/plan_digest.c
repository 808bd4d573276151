/*
 * Prints a digest of the complete outputs of a fixed set of pack calls. The
 * test script runs it from every build type and compares: without a time
 * limit the same task must give bit-identical results whatever the build.
 */
#include <stdio.h>
#include <string.h>

#include "cqcut.h"

/* Running value over all Solve calls. Each call folds in its error code, return values and result
   arrays through Mix, and main prints the total at the end, so the order of the calls is part of
   the result. */
static unsigned long long digest = 1469598103934665603ULL;

/* Xor followed by a multiplication makes the digest depend on byte order as well as content. The
   unsigned product wraps modulo 2^64, which the language defines. Values go in as they lie in
   memory, so digests compare only between platforms of equal endianness. */
static void Mix(const void *p, size_t n) {
    const unsigned char *b = (const unsigned char *)p;
    for (size_t i = 0; i < n; ++i) {
        digest ^= b[i];
        digest *= 1099511628211ULL;
    }
}

/* Turns plain lists into framed input arrays, makes the call and digests everything it returned.
   The local arrays allow at most 10 stock groups and 20 part groups, each with a count and a check
   slot. */
static void Solve(int nS, const int32_t *lth, const int32_t *cst, const int16_t *qty, int nP, const int32_t *plth,
                  const int32_t *pmrk, const int16_t *pqty, int32_t costOptim, int32_t reduceLays, int32_t bundle,
                  int32_t gap, int32_t endGap, int32_t grip) {
    int32_t stockLth[12] = {0}, stockCst[12] = {0}, partLth[22] = {0}, partMrk[22] = {0};
    int16_t stockQty[12] = {0}, partQty[22] = {0};
    stockLth[0] = stockCst[0] = nS;
    stockQty[0] = (int16_t)nS;
    partLth[0] = partMrk[0] = nP;
    partQty[0] = (int16_t)nP;
    for (int i = 0; i < nS; ++i) {
        stockLth[i + 1] = lth[i];
        stockCst[i + 1] = cst[i];
        stockQty[i + 1] = qty[i];
    }
    for (int i = 0; i < nP; ++i) {
        partLth[i + 1] = plth[i];
        partMrk[i + 1] = pmrk[i];
        partQty[i + 1] = pqty[i];
    }
    /* These check values give the return code 5 + 6 = 11, which ends up in the digest too. */
    stockLth[nS + 1] = 5;
    partLth[nP + 1] = 6;
    int32_t err = 0, msgs = 0, r[18] = {0};
    int16_t a[6][102];
    int32_t w[102];
    /* Needed because the arrays are digested at full length: slots behind the frame stay
       unwritten, and leftover stack content there would change the digest from run to run. */
    memset(a, 0, sizeof a);
    memset(w, 0, sizeof w);
    CqDPackG5(&err, &msgs, costOptim, 1, 4, reduceLays, 0, 0, 0, 0, bundle, 0, 0, gap, endGap, grip, 0, 10, 0, 0, 0, 0,
              0, 0, stockLth, stockCst, stockQty, partLth, partMrk, partQty, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5],
              &r[6], &r[7], &r[8], &r[9], &r[10], &r[11], &r[12], &r[13], &r[14], &r[15], &r[16], &r[17], a[0], a[1],
              a[2], a[3], a[4], a[5], w);
    /* The error code goes in first, so a task that is refused in one build and solved in another
       also shows. */
    Mix(&err, sizeof err);
    Mix(r, sizeof r);
    Mix(a, sizeof a);
    Mix(w, sizeof w);
    printf("criterion %d stocks %d waste %d\n", (int)r[0], (int)r[2], (int)r[5]);
}

int main(void) {
    {
        const int32_t lth[] = {350}, cst[] = {0}, plth[] = {162, 94, 48}, pmrk[] = {0, 0, 0};
        const int16_t qty[] = {10}, pqty[] = {5, 5, 10};
        Solve(1, lth, cst, qty, 3, plth, pmrk, pqty, 0, 1, 0, 0, 0, 0);
    }
    {
        /* Largest task: 10 groups of 10 stocks and 20 groups of 5 parts, 100 pieces on either
           side. Stock lengths fall from 6000 to 3750, part lengths from 2900 to 411. */
        int32_t lth[10], cst[10], plth[20], pmrk[20];
        int16_t qty[10], pqty[20];
        for (int g = 0; g < 10; ++g) {
            lth[g] = 6000 - 250 * g;
            cst[g] = 60 - 2 * g + (g % 3) * 4;
            qty[g] = 10;
        }
        for (int g = 0; g < 20; ++g) {
            plth[g] = 2900 - 131 * g;
            pmrk[g] = g % 4;
            pqty[g] = 5;
        }
        Solve(10, lth, cst, qty, 20, plth, pmrk, pqty, 1, 1, 0, 4, 12, 150);
        /* Same task again, with cost optimisation off and reduceLays raised from 1 to 3. */
        Solve(10, lth, cst, qty, 20, plth, pmrk, pqty, 0, 3, 0, 4, 12, 150);
    }
    {
        const int32_t lth[] = {6000, 5000}, cst[] = {0, 0}, plth[] = {1450, 1130, 870, 620, 410},
                      pmrk[] = {0, 0, 0, 0, 0};
        /* Each part quantity is a multiple of the bundle value 4 passed below. */
        const int16_t qty[] = {30, 20}, pqty[] = {12, 8, 16, 8, 20};
        Solve(2, lth, cst, qty, 5, plth, pmrk, pqty, 0, 1, 4, 3, 0, 0);
    }
    printf("digest %016llx\n", digest);
    return 0;
}

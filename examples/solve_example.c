/*
 * How an integrator calls cqcut from C: ten stocks of 350, parts 162 x 5,
 * 94 x 5 and 48 x 10, solved with the grouped call. Prints one line per used
 * stock and the totals.
 */
#include <stdio.h>

#include "cqcut.h"

enum { StockCheck = 1111, PartCheck = 2222 };

int main(void) {
    /* Counted arrays: [0] count, [1..n] data, [n+1] transfer-check value. */
    int32_t stockGrLth[12] = {1, 350, StockCheck};
    int32_t stockGrCst[12] = {1, 0};
    int16_t stockGrQty[12] = {1, 10};
    int32_t partGrLth[22] = {3, 162, 94, 48, PartCheck};
    int32_t partGrMrkID[22] = {3, 0, 0, 0};
    int16_t partGrQty[22] = {3, 5, 5, 10};

    int32_t errorNumb = 0, errorMsgs = 1;
    /* The six in/out target figures are 0: no target. */
    int32_t criterion = 0, utilization = 0, stocksUsed = 0, partsUsed = 0, usedLength = 0, totalWaste = 0;
    int32_t usedCost = 0, lastStockNo = 0, lastParts = 0, lastLength = 0, lastWaste = 0, lastCost = 0;
    int32_t patterns = 0, layouts = 0, cuts = 0, spare1 = 0, spare2 = 0, spare3 = 0;
    int16_t stockGrNo[102] = {0}, partGrNo[102] = {0}, partStockNo[102] = {0};
    int16_t stockLayNo[102] = {0}, stockPatNo[102] = {0}, stockParts[102] = {0};
    int32_t stockWaste[102] = {0};

    CqDPackG5(&errorNumb, &errorMsgs, /*CostOptim*/ 0, /*IgnoreLast*/ 1, /*Intensity*/ 5, /*ReduceLays*/ 0,
              /*PrefShort*/ 0, /*DiffStocks*/ 0, /*DiffPieces*/ 0, /*MaxPieces*/ 0, /*StockBundle*/ 0,
              /*ReusLength*/ 0, /*ReusAbility*/ 0, /*GapItIt*/ 0, /*GapItEnd*/ 0, /*GapGripEnd*/ 0,
              /*OptimTime*/ 0, /*IterMult*/ 20, /*LayByMark*/ 0, /*RunMsgMode*/ 0, 0, 0, 0, 0, stockGrLth,
              stockGrCst, stockGrQty, partGrLth, partGrMrkID, partGrQty, &criterion, &utilization, &stocksUsed,
              &partsUsed, &usedLength, &totalWaste, &usedCost, &lastStockNo, &lastParts, &lastLength, &lastWaste,
              &lastCost, &patterns, &layouts, &cuts, &spare1, &spare2, &spare3, stockGrNo, partGrNo, partStockNo,
              stockLayNo, stockPatNo, stockParts, stockWaste);

    if (errorNumb != 0) {
        fprintf(stderr, "cqcut refused the task: error %d\n", (int)errorNumb);
        return 1;
    }
    /* The element behind the last item proves that the arrays travelled intact. */
    const int nParts = partStockNo[0], nStocks = stockLayNo[0];
    const int16_t expected = (int16_t)(StockCheck + PartCheck);
    if (partStockNo[nParts + 1] != expected || stockLayNo[nStocks + 1] != expected ||
        stockWaste[nStocks + 1] != StockCheck + PartCheck) {
        fprintf(stderr, "transfer check failed\n");
        return 1;
    }

    printf("Stock length 350, %d stocks available; parts 162 x 5, 94 x 5, 48 x 10\n\n", nStocks);
    for (int j = 1; j <= nStocks; ++j) {
        if (stockParts[j] == 0) continue;
        printf("stock %2d  layout %d  parts:", j, (int)stockLayNo[j]);
        for (int i = 1; i <= nParts; ++i)
            if (partStockNo[i] == j) printf(" %d", (int)partGrLth[partGrNo[i]]);
        printf("   waste %d%s\n", (int)stockWaste[j], j == lastStockNo ? "   (last stock)" : "");
    }
    int unplaced = 0;
    for (int i = 1; i <= nParts; ++i)
        if (partStockNo[i] == 0) ++unplaced;
    printf("\nstocks used %d, waste %d, utilization %.3f %%, layouts %d, cuts %d (last stock excluded)\n",
           (int)stocksUsed, (int)totalWaste, utilization / 1000.0, (int)layouts, (int)cuts);
    if (lastStockNo != 0)
        printf("last stock %d: %d parts, waste %d\n", (int)lastStockNo, (int)lastParts, (int)lastWaste);
    if (unplaced != 0) printf("%d parts could not be placed\n", unplaced);
    return 0;
}

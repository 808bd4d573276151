/* Compiled as C: the public header must be plain C and the calls callable. */
#include <stdio.h>

#include "cqcut.h"

/* Sends one stock group and one part group through the grouped call and checks that the results
   come back framed. Exit code 1 reports a refused call or a wrong frame, 0 a pass. */
int main(void) {
    int32_t errorNumb = 0;
    int32_t errorMsgs = 0;
    /* Element 0 holds the number of groups, and the slot behind the last group holds a
       transfer-check value: 7 here and 11 in partLth. */
    int32_t stockLth[12] = {1, 6000, 7};
    int32_t stockCst[12] = {1, 10};
    int16_t stockQty[12] = {1, 5};
    int32_t partLth[22] = {1, 1500, 11};
    int32_t partMrk[22] = {1, 0};
    int16_t partQty[22] = {1, 4};
    int32_t ret[18] = {0};
    int16_t stockGrNo[102] = {0}, partGrNo[102] = {0}, partStockNo[102] = {0};
    int16_t stockLayNo[102] = {0}, stockPatNo[102] = {0}, stockParts[102] = {0};
    int32_t stockWaste[102] = {0};

    CqDPackG5(&errorNumb, &errorMsgs, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, stockLth,
              stockCst, stockQty, partLth, partMrk, partQty, &ret[0], &ret[1], &ret[2], &ret[3], &ret[4], &ret[5],
              &ret[6], &ret[7], &ret[8], &ret[9], &ret[10], &ret[11], &ret[12], &ret[13], &ret[14], &ret[15],
              &ret[16], &ret[17], stockGrNo, partGrNo, partStockNo, stockLayNo, stockPatNo, stockParts, stockWaste);
    if (errorNumb != 0) {
        printf("unexpected error %d\n", (int)errorNumb);
        return 1;
    }
    /* One part item per entry of the five stocks and four parts. */
    if (partStockNo[0] != 4 || stockLayNo[0] != 5 || partStockNo[5] != 18 || stockWaste[6] != 18) {
        /* With four parts and five stocks the return codes sit at index 4 + 1 = 5 and 5 + 1 = 6,
           and both must be 7 + 11 = 18. */
        printf("result arrays not framed as expected\n");
        return 1;
    }
    printf("1 passed, 0 failed\n");
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/expander/processor/MeterFifo.h"

#include <algorithm>

void MeterFifo::prepare (double rate) noexcept
{
    count = 0;
    building = {};
    sumIn = sumOut = 0.0;
    // The window is 5 ms of samples, rounded to nearest: 48000 gives 240 and 44100 gives 221. The
    // floor of 1 keeps a tiny rate from giving a zero-length window.
    windowSamples = std::max (1, (int) (rate / 200.0 + 0.5));
    sampleRate.store (rate);
    // The counter rises on every prepare, so the reader can tell that the rate or window changed.
    prepareCount.fetch_add (1);
}

void MeterFifo::add (float peakIn, float peakOut, double powerIn, double powerOut, float reductionDb) noexcept
{
    building.peakIn = std::max (building.peakIn, peakIn);
    building.peakOut = std::max (building.peakOut, peakOut);
    building.maxReductionDb = std::max (building.maxReductionDb, reductionDb);
    sumIn += powerIn;
    sumOut += powerOut;
    if (++count < windowSamples)
        return;

    // Here count equals windowSamples, so this is the window's mean power.
    building.meanSquareIn = (float) (sumIn / count);
    building.meanSquareOut = (float) (sumOut / count);
    {
        // When the FIFO is full, both block sizes are zero and the frame is dropped. The window is
        // still cleared below, so measuring goes on.
        const auto scope = fifo.write (1);
        if (scope.blockSize1 > 0)
            frames[(size_t) scope.startIndex1] = building;
        else if (scope.blockSize2 > 0)
            frames[(size_t) scope.startIndex2] = building;
    }
    building = {};
    sumIn = sumOut = 0.0;
    count = 0;
}

int MeterFifo::read (MeterFrame* destination, int maxFrames) noexcept
{
    // The request is clamped to 0 and to the frames ready. A read across the ring's end comes back
    // as two blocks, copied oldest first.
    const auto scope = fifo.read (std::max (0, std::min (maxFrames, fifo.getNumReady())));
    int n = 0;
    for (int i = 0; i < scope.blockSize1; ++i)
        destination[n++] = frames[(size_t) (scope.startIndex1 + i)];
    for (int i = 0; i < scope.blockSize2; ++i)
        destination[n++] = frames[(size_t) (scope.startIndex2 + i)];
    return n;
}

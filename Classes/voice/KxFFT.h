#pragma once

// A real radix-2 FFT of 2^log2n points, answering the power of each bin.
// Made through create(), which answers an error instead of a set-up that
// could not be allocated.

#include <functional>
#include <memory>
#include <vector>

#include "platform/foundation/ErrorOr.h"

struct kiss_fftr_state;

inline constexpr const char* kKxFFTErrorDomain = "KxFFT";

class KxFFT {
public:
    // Sizes from 2 to 2^20 points.
    static constexpr int kMinLog2n = 1;
    static constexpr int kMaxLog2n = 20;

    using Factory = std::function<foundation::ErrorOr<std::unique_ptr<KxFFT>>(int log2n)>;
    static foundation::ErrorOr<std::unique_ptr<KxFFT>> create(int log2n);

    ~KxFFT();
    KxFFT(const KxFFT&) = delete;
    KxFFT& operator=(const KxFFT&) = delete;

    int fftLog2n() const { return fftLog2n_; }
    int size() const { return 1 << fftLog2n_; }
    // re^2 + im^2 of bins 0..size()/2 of size() samples.
    void powerSpectrum(const float* samples, std::vector<float>& power);

private:
    explicit KxFFT(int log2n) : fftLog2n_(log2n) {}

    int fftLog2n_;
    kiss_fftr_state* setup_ = nullptr;
    std::vector<float> split_;  // re, im interleaved: the transform's output
};

/*
 * Wraps kiss_fftr: create() allocates the set-up, and powerSpectrum() transforms into the object's
 * own buffer, so one object serves one caller at a time.
 */
#include "Classes/voice/KxFFT.h"

#include <kiss_fftr.h>

#include <string>

foundation::ErrorOr<std::unique_ptr<KxFFT>> KxFFT::create(int log2n) {
    if (log2n < kMinLog2n || log2n > kMaxLog2n)
        return foundation::Error{kKxFFTErrorDomain, 1, "FFT size 2^" + std::to_string(log2n) + " is not supported"};
    std::unique_ptr<KxFFT> fft(new KxFFT(log2n));
    fft->setup_ = kiss_fftr_alloc(fft->size(), 0, nullptr, nullptr);
    if (!fft->setup_) return foundation::Error{kKxFFTErrorDomain, 2, "FFT set-up could not be allocated"};
    // A real transform of N points gives N/2 + 1 complex bins: 2048 points make 1025 bins, so 2050
    // floats.
    fft->split_.assign(static_cast<std::size_t>(fft->size() / 2 + 1) * 2, 0.0f);
    return fft;
}

KxFFT::~KxFFT() {
    kiss_fftr_free(setup_);
}

void KxFFT::powerSpectrum(const float* samples, std::vector<float>& power) {
    static_assert(sizeof(kiss_fft_cpx) == 2 * sizeof(float));
    auto* bins = reinterpret_cast<kiss_fft_cpx*>(split_.data());
    kiss_fftr(setup_, samples, bins);
    const std::size_t count = static_cast<std::size_t>(size() / 2 + 1);
    power.resize(count);
    // Not divided by the size, so the same tone gives more power in a longer transform.
    for (std::size_t k = 0; k < count; ++k) power[k] = bins[k].r * bins[k].r + bins[k].i * bins[k].i;
}

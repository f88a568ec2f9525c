#pragma once

// The picture work of one video export, on the export's thread: composing a
// recorded frame (base image and overlays), redrawing it at the video's pixel
// size, encoding it as JPEG, and the frame cache folder that keeps each base
// frame's JPEG so a frame shown many times is encoded once. Images come from a
// loader any thread may call; recent overlays and resized base frames are kept
// here (the animation engine's image cache belongs to the main thread).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "Classes/recording/AnimLayeredImage.h"
#include "platform/ui/Image.h"

class AnimRecordingFrames {
public:
    using ImageLoader = std::function<ui::ImagePtr(const std::string& path)>;
    struct PixelSize {
        int width = 0;
        int height = 0;
        bool operator==(const PixelSize&) const = default;
    };
    struct Jpeg {
        std::filesystem::path path;
        std::string data;
    };

    AnimRecordingFrames(ImageLoader loader, PixelSize size, double jpegQuality, std::filesystem::path cacheFolder);

    // The frame on a canvas of the base image's size in points at scale 1: the
    // background (if any) centred, the base image filling it, then each
    // non-null overlay at its position, size (when it has one) and opacity
    // (one that cannot be loaded draws nothing). None without the base image.
    ui::ImagePtr mergeLayers(const AnimLayeredImage& frame, const ui::ImagePtr& backImage = nullptr);
    // The frame's picture at exactly the pixel size: composed when it has
    // overlays, else its base image. None when an image is missing.
    ui::ImagePtr frameImage(const AnimLayeredImage& frame);
    // The image redrawn at the pixel size when its pixel size differs.
    ui::ImagePtr resizedImage(const ui::ImagePtr& image) const;
    // The image at the pixel size as JPEG of the export's quality.
    std::optional<std::string> resizeAndRecompressImageFrame(const ui::ImagePtr& image) const;
    // The frame's JPEG and its file in the cache folder: a composed frame as
    // "VideoFrame%03d.jpg" of its number; a base image alone as "<file
    // name>-<width>x<height>" in a folder named like the image's, written once
    // and then read back. Files are written whole (temporary, then renamed).
    // None when an image is missing or a file cannot be written or read.
    std::optional<Jpeg> getJpgDataForLayeredImage(const AnimLayeredImage& frame, std::int64_t frameNumber);

    PixelSize size() const { return size_; }
    // The cache file of a base image alone.
    std::filesystem::path cachePathForBaseImage(const std::string& basePath) const;

private:
    // A few images by path, the least recently used dropped first.
    class RecentImages {
    public:
        explicit RecentImages(std::size_t capacity) : capacity_(capacity) {}
        ui::ImagePtr get(const std::string& key);
        void put(const std::string& key, ui::ImagePtr image);

    private:
        std::size_t capacity_;
        std::list<std::pair<std::string, ui::ImagePtr>> order_;
        std::unordered_map<std::string, std::list<std::pair<std::string, ui::ImagePtr>>::iterator> entries_;
    };

    ui::ImagePtr loadOverlay(const std::string& path);

    ImageLoader loader_;
    PixelSize size_;
    double quality_;
    std::filesystem::path cacheFolder_;
    RecentImages overlays_{64};
    RecentImages resizedBases_{4};
};

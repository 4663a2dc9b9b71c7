#pragma once
// The log of a Win32-shaped layer: each line goes to the sink the program
// set, or else to stderr as "<layer> <level>: <text>". Levels are an
// enumeration of Warning, Error, Info in that order.

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace Win32Base {

template <class Level>
class LayerLog {
public:
    using Sink = std::function<void(Level, const std::string&)>;

    explicit LayerLog(const char* layer) : m_Layer(layer) {}
    LayerLog(const LayerLog&) = delete;
    LayerLog& operator=(const LayerLog&) = delete;

    void SetSink(Sink sink) {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Sink = std::move(sink);
    }

    static std::string Format(const char* format, va_list args) {
        char text[1024];
        std::vsnprintf(text, sizeof text, format, args);
        return text;
    }

    void Write(Level level, const std::string& text) {
        Sink sink;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            sink = m_Sink;
        }
        // Called without the lock, so a sink may log through the layer again.
        if (sink) {
            sink(level, text);
            return;
        }
        static const char* const kLevels[] = {"warning", "error", "info"};
        std::fprintf(stderr, "%s %s: %s\n", m_Layer, kLevels[static_cast<int>(level)], text.c_str());
    }

private:
    const char* m_Layer;
    std::mutex m_Mutex;
    Sink m_Sink;
};

}  // namespace Win32Base

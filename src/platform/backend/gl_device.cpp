// Our own OpenGL drawing device. The frame's vertices (four a quad) and indices (a fan per
// polygon) go into one vertex and one index buffer object, kept across frames and sent again
// only when the frame's vertices changed; each run of one image and blend mode is one
// glDrawElements. The shaders do what a sprite needs and no more: the vertex shader maps view
// pixels to the target, the fragment shader takes one texture sample and multiplies it by the
// vertex colour. Opaque runs draw without blending. At most two frames wait in the driver: a
// frame whose fence is two frames old is waited for, so what a frame hands over (and the memory
// the driver holds for it) never piles up while the GPU is behind.
//
// Headless, frames are drawn into a framebuffer object of the view's size (SDL's offscreen video
// driver gives the context, through EGL). In a window they are drawn into the window and swapped;
// a read-back draws the frame again into a framebuffer object of the window's size.
#include "platform/backend/gpu_device.hpp"

#include "platform/core/game_error.hpp"
#include "platform/core/log.hpp"

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstring>
#include <deque>
#include <string_view>

namespace gv {

struct GpuImage {
    GLuint texture;
    int w, h;
};

namespace {

// The OpenGL entry points the device uses, taken from the context (the process links no GL
// library of its own).
struct Gl {
    void(APIENTRY* ActiveTexture)(GLenum);
    void(APIENTRY* AttachShader)(GLuint, GLuint);
    void(APIENTRY* BindAttribLocation)(GLuint, GLuint, const GLchar*);
    void(APIENTRY* BindBuffer)(GLenum, GLuint);
    void(APIENTRY* BindFramebuffer)(GLenum, GLuint);
    void(APIENTRY* BindTexture)(GLenum, GLuint);
    void(APIENTRY* BlendFuncSeparate)(GLenum, GLenum, GLenum, GLenum);
    void(APIENTRY* BufferData)(GLenum, GLsizeiptr, const void*, GLenum);
    GLenum(APIENTRY* CheckFramebufferStatus)(GLenum);
    void(APIENTRY* Clear)(GLbitfield);
    void(APIENTRY* ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void(APIENTRY* CompileShader)(GLuint);
    GLuint(APIENTRY* CreateProgram)();
    GLuint(APIENTRY* CreateShader)(GLenum);
    void(APIENTRY* DeleteBuffers)(GLsizei, const GLuint*);
    void(APIENTRY* DeleteFramebuffers)(GLsizei, const GLuint*);
    void(APIENTRY* DeleteProgram)(GLuint);
    void(APIENTRY* DeleteShader)(GLuint);
    void(APIENTRY* DeleteTextures)(GLsizei, const GLuint*);
    void(APIENTRY* Disable)(GLenum);
    void(APIENTRY* DrawElements)(GLenum, GLsizei, GLenum, const void*);
    void(APIENTRY* Enable)(GLenum);
    void(APIENTRY* Flush)();
    void(APIENTRY* EnableVertexAttribArray)(GLuint);
    void(APIENTRY* FramebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint);
    void(APIENTRY* GenBuffers)(GLsizei, GLuint*);
    void(APIENTRY* GenFramebuffers)(GLsizei, GLuint*);
    void(APIENTRY* GenTextures)(GLsizei, GLuint*);
    GLenum(APIENTRY* GetError)();
    void(APIENTRY* GetProgramInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*);
    void(APIENTRY* GetProgramiv)(GLuint, GLenum, GLint*);
    void(APIENTRY* GetShaderInfoLog)(GLuint, GLsizei, GLsizei*, GLchar*);
    void(APIENTRY* GetShaderiv)(GLuint, GLenum, GLint*);
    const GLubyte*(APIENTRY* GetString)(GLenum);
    GLint(APIENTRY* GetUniformLocation)(GLuint, const GLchar*);
    void(APIENTRY* LinkProgram)(GLuint);
    void(APIENTRY* PixelStorei)(GLenum, GLint);
    void(APIENTRY* ReadPixels)(GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*);
    void(APIENTRY* ShaderSource)(GLuint, GLsizei, const GLchar* const*, const GLint*);
    void(APIENTRY* TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    void(APIENTRY* TexParameteri)(GLenum, GLenum, GLint);
    void(APIENTRY* TexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
    void(APIENTRY* Uniform1i)(GLint, GLint);
    void(APIENTRY* Uniform2f)(GLint, GLfloat, GLfloat);
    void(APIENTRY* UseProgram)(GLuint);
    void(APIENTRY* VertexAttribPointer)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*);
    void(APIENTRY* Viewport)(GLint, GLint, GLsizei, GLsizei);
    // Where the context has them (a core context needs a vertex array; fences bound the queue).
    void(APIENTRY* GenVertexArrays)(GLsizei, GLuint*);
    void(APIENTRY* BindVertexArray)(GLuint);
    void(APIENTRY* DeleteVertexArrays)(GLsizei, const GLuint*);
    GLsync(APIENTRY* FenceSync)(GLenum, GLbitfield);
    GLenum(APIENTRY* ClientWaitSync)(GLsync, GLbitfield, GLuint64);
    void(APIENTRY* DeleteSync)(GLsync);

    // Fills every entry; false (with the first missing name in `missing`) when a needed one is not there.
    bool load(std::string& missing) {
        bool ok = true;
        auto get = [&](auto& fn, const char* name, bool needed = true) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(SDL_GL_GetProcAddress(name));
            if (!fn && needed && ok) {
                ok = false;
                missing = name;
            }
        };
        get(ActiveTexture, "glActiveTexture");
        get(AttachShader, "glAttachShader");
        get(BindAttribLocation, "glBindAttribLocation");
        get(BindBuffer, "glBindBuffer");
        get(BindFramebuffer, "glBindFramebuffer");
        get(BindTexture, "glBindTexture");
        get(BlendFuncSeparate, "glBlendFuncSeparate");
        get(BufferData, "glBufferData");
        get(CheckFramebufferStatus, "glCheckFramebufferStatus");
        get(Clear, "glClear");
        get(ClearColor, "glClearColor");
        get(CompileShader, "glCompileShader");
        get(CreateProgram, "glCreateProgram");
        get(CreateShader, "glCreateShader");
        get(DeleteBuffers, "glDeleteBuffers");
        get(DeleteFramebuffers, "glDeleteFramebuffers");
        get(DeleteProgram, "glDeleteProgram");
        get(DeleteShader, "glDeleteShader");
        get(DeleteTextures, "glDeleteTextures");
        get(Disable, "glDisable");
        get(DrawElements, "glDrawElements");
        get(Enable, "glEnable");
        get(Flush, "glFlush");
        get(EnableVertexAttribArray, "glEnableVertexAttribArray");
        get(FramebufferTexture2D, "glFramebufferTexture2D");
        get(GenBuffers, "glGenBuffers");
        get(GenFramebuffers, "glGenFramebuffers");
        get(GenTextures, "glGenTextures");
        get(GetError, "glGetError");
        get(GetProgramInfoLog, "glGetProgramInfoLog");
        get(GetProgramiv, "glGetProgramiv");
        get(GetShaderInfoLog, "glGetShaderInfoLog");
        get(GetShaderiv, "glGetShaderiv");
        get(GetString, "glGetString");
        get(GetUniformLocation, "glGetUniformLocation");
        get(LinkProgram, "glLinkProgram");
        get(PixelStorei, "glPixelStorei");
        get(ReadPixels, "glReadPixels");
        get(ShaderSource, "glShaderSource");
        get(TexImage2D, "glTexImage2D");
        get(TexParameteri, "glTexParameteri");
        get(TexSubImage2D, "glTexSubImage2D");
        get(Uniform1i, "glUniform1i");
        get(Uniform2f, "glUniform2f");
        get(UseProgram, "glUseProgram");
        get(VertexAttribPointer, "glVertexAttribPointer");
        get(Viewport, "glViewport");
        get(GenVertexArrays, "glGenVertexArrays", false);
        get(BindVertexArray, "glBindVertexArray", false);
        get(DeleteVertexArrays, "glDeleteVertexArrays", false);
        get(FenceSync, "glFenceSync", false);
        get(ClientWaitSync, "glClientWaitSync", false);
        get(DeleteSync, "glDeleteSync", false);
        if (!GenVertexArrays || !BindVertexArray || !DeleteVertexArrays) GenVertexArrays = nullptr;
        if (!FenceSync || !ClientWaitSync || !DeleteSync) FenceSync = nullptr;
        return ok;
    }
};

constexpr GLuint kPosition = 0, kColour = 1, kTexCoord = 2;
constexpr int kFramesInFlight = 2;

// View pixels (x right, y down from the top-left) to the target; one texture sample times the
// vertex colour.
constexpr const char* kVertexShader = R"(
attribute vec2 a_position;
attribute vec4 a_colour;
attribute vec2 a_texCoord;
uniform vec2 u_scale;
varying vec4 v_colour;
varying vec2 v_texCoord;
void main() {
    gl_Position = vec4(a_position * u_scale + vec2(-1.0, 1.0), 0.0, 1.0);
    v_colour = a_colour;
    v_texCoord = a_texCoord;
}
)";
constexpr const char* kFragmentShader = R"(
uniform sampler2D u_image;
varying vec4 v_colour;
varying vec2 v_texCoord;
void main() {
    gl_FragColor = texture2D(u_image, v_texCoord) * v_colour;
}
)";

class GlDevice final : public GpuDevice {
public:
    explicit GlDevice(const RenderOptions& options) : GpuDevice(options) {}
    ~GlDevice() override { release(); }

    // Opens the window or the hidden one that carries the context, and everything drawn with.
    // False, with the reason in `whyNot`, when OpenGL cannot start here.
    bool open(std::string& whyNot) {
        try {
            openVideo();
        } catch (const std::exception& e) {
            whyNot = e.what();
            return false;
        }
        if (options_.headless && !noGl_.empty()) {
            whyNot = noGl_;
            return false;
        }
        if (!openContext(whyNot) || !setUp(whyNot)) {
            release();
            return false;
        }
        return true;
    }

    Image createImage(int w, int h, FilterMode filter, const std::uint8_t* rgba) override {
        current();
        GLuint tex = 0;
        gl_.GenTextures(1, &tex);
        gl_.BindTexture(GL_TEXTURE_2D, tex);
        const GLint f = filter == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        if (const GLenum e = gl_.GetError(); e != GL_NO_ERROR) {
            gl_.DeleteTextures(1, &tex);
            lastError_ = "OpenGL error " + std::to_string(e) + " making a " + std::to_string(w) + "x" +
                         std::to_string(h) + " texture";
            return nullptr;
        }
        ++liveImages_;
        return new GpuImage{tex, w, h};
    }

    void writeImage(Image image, int x, int y, int w, int h, const std::uint8_t* rgba, int pitch) override {
        current();
        if (pitch != w * 4) {
            // Rows with gaps between them: packed first (a context may not know GL_UNPACK_ROW_LENGTH).
            packed_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
            for (int row = 0; row < h; ++row)
                std::memcpy(packed_.data() + static_cast<std::size_t>(row) * w * 4,
                            rgba + static_cast<std::size_t>(row) * static_cast<std::size_t>(pitch),
                            static_cast<std::size_t>(w) * 4);
            rgba = packed_.data();
        }
        gl_.BindTexture(GL_TEXTURE_2D, image->texture);
        gl_.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }

    std::vector<std::uint8_t> read() override {
        current();
        std::vector<std::uint8_t> px(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4);
        if (inWindow()) {
            // The window's frame is drawn again into a target of its size.
            if (!readTarget_.framebuffer) makeTarget(readTarget_);
            bindTarget(readTarget_.framebuffer);
            clearTarget();
            if (frameDrawn()) {
                uploaded_ = false; // the buffers may hold a later part of the frame
                replay();
            }
        } else {
            bindTarget(target_.framebuffer);
        }
        gl_.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl_.ReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        if (inWindow()) bindTarget(0);
        if (const GLenum e = gl_.GetError(); e != GL_NO_ERROR)
            throw GameError("cannot read the frame: OpenGL error " + std::to_string(e));
        // OpenGL's rows go from the bottom up.
        const std::size_t row = static_cast<std::size_t>(width_) * 4;
        std::vector<std::uint8_t> swap(row);
        for (int y = 0; y < height_ / 2; ++y) {
            std::uint8_t* a = px.data() + static_cast<std::size_t>(y) * row;
            std::uint8_t* b = px.data() + static_cast<std::size_t>(height_ - 1 - y) * row;
            std::memcpy(swap.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, swap.data(), row);
        }
        for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255; // the view is opaque
        return px;
    }

    void finish() override {
        current();
        std::uint8_t px[4];
        bindTarget(inWindow() ? 0 : target_.framebuffer);
        gl_.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        for (GLsync f : inFlight_) gl_.DeleteSync(f);
        inFlight_.clear(); // everything has been drawn
    }

    Vec2i drawableSize() const override {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        return {w, h};
    }

    bool inWindow() const override { return window_ && !options_.headless; }
    int targets() const override { return (target_.framebuffer ? 1 : 0) + (readTarget_.framebuffer ? 1 : 0); }
    bool hasRenderer() const override { return context_ != nullptr; }

private:
    struct Target {
        GLuint framebuffer = 0, texture = 0;
    };

    void current() {
        if (SDL_GL_GetCurrentContext() != context_) SDL_GL_MakeCurrent(window_, context_);
    }

    bool openContext(std::string& whyNot) {
        const Uint32 shown = options_.headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        // When the surface comes back, the window is the one the view had.
        if (!window_ && options_.hostWindow) {
            SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "1");
            window_ = SDL_CreateWindowFrom(reinterpret_cast<const void*>(options_.hostWindow));
        } else if (!window_) {
            window_ = options_.headless
                          ? SDL_CreateWindow("", 0, 0, width_, height_, shown | SDL_WINDOW_OPENGL)
                          : SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                             width_, height_, shown | SDL_WINDOW_OPENGL);
        }
        if (!window_) {
            whyNot = std::string("no OpenGL window: ") + SDL_GetError();
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            // A phone's GL: OpenGL ES 2.
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
            context_ = SDL_GL_CreateContext(window_);
            SDL_GL_ResetAttributes();
        }
        if (!context_) {
            whyNot = std::string("no OpenGL context: ") + SDL_GetError();
            return false;
        }
        SDL_GL_MakeCurrent(window_, context_);
        if (!options_.headless) SDL_GL_SetSwapInterval(options_.vsync ? 1 : 0);
        return true;
    }

    bool setUp(std::string& whyNot) {
        std::string missing;
        if (!gl_.load(missing)) {
            whyNot = "the OpenGL context has no " + missing;
            return false;
        }
        const auto* version = reinterpret_cast<const char*>(gl_.GetString(GL_VERSION));
        const bool es = version && std::string_view(version).rfind("OpenGL ES", 0) == 0;
        if (!buildProgram(es, whyNot)) return false;
        if (gl_.GenVertexArrays) {
            gl_.GenVertexArrays(1, &vertexArray_);
            gl_.BindVertexArray(vertexArray_);
        }
        gl_.GenBuffers(1, &vertexBuffer_);
        gl_.GenBuffers(1, &indexBuffer_);
        gl_.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        for (GLuint a : {kPosition, kColour, kTexCoord}) gl_.EnableVertexAttribArray(a);
        gl_.ActiveTexture(GL_TEXTURE0);
        gl_.Disable(GL_DEPTH_TEST);
        gl_.Disable(GL_CULL_FACE);
        gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const std::uint8_t white[4] = {255, 255, 255, 255};
        white_ = createImage(1, 1, FilterMode::Point, white);
        if (!white_) {
            whyNot = lastError_;
            return false;
        }
        if (!options_.headless) SDL_GL_GetDrawableSize(window_, &width_, &height_);
        else if (!makeTarget(target_)) {
            whyNot = "no framebuffer object to draw offscreen into";
            return false;
        }
        if (gl_.GetError() != GL_NO_ERROR) {
            whyNot = "OpenGL failed to set up";
            return false;
        }
        driver_ = "opengl";
        warmUp();
        return true;
    }

    // Draws a speck with every blend mode and filter into the frame's target and waits for it: a
    // driver that compiles its pixel code per state (Mesa's llvmpipe does) compiles it now, not in
    // the middle of a later frame (a hitch there; and a process that ends while its frame thread
    // still compiles can meet the compiler's statics already destroyed).
    void warmUp() {
        const bool offscreen = !inWindow();
        bindTarget(offscreen ? target_.framebuffer : 0);
        const Vertex speck[3] = {{0, 0, {255, 255, 255, 0}, 0, 0}, {1, 0, {255, 255, 255, 0}, 1, 0}, {0, 1, {255, 255, 255, 0}, 0, 1}};
        const std::uint32_t fan[3] = {0, 1, 2};
        gl_.BufferData(GL_ARRAY_BUFFER, sizeof speck, speck, GL_STREAM_DRAW);
        gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof fan, fan, GL_STREAM_DRAW);
        gl_.VertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        gl_.VertexAttribPointer(kColour, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, colour)));
        gl_.VertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(offsetof(Vertex, u)));
        const std::uint8_t texel[4] = {255, 255, 255, 255};
        for (FilterMode filter : {FilterMode::Point, FilterMode::Bilinear}) {
            Image image = createImage(1, 1, filter, texel);
            if (!image) continue;
            gl_.BindTexture(GL_TEXTURE_2D, image->texture);
            for (BlendMode blend : {BlendMode::Alpha, BlendMode::Additive, BlendMode::Opaque}) {
                setBlend(blend);
                gl_.DrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_INT, nullptr);
            }
            destroyImage(image);
            --liveImages_;
        }
        std::uint8_t px[4];
        gl_.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px); // waits until drawn
        if (!offscreen) bindTarget(0);
    }

    GLuint compile(GLenum kind, bool es, const char* source, std::string& whyNot) {
        const char* parts[] = {es ? "#version 100\nprecision mediump float;\n" : "#version 120\n", source};
        const GLuint s = gl_.CreateShader(kind);
        gl_.ShaderSource(s, 2, parts, nullptr);
        gl_.CompileShader(s);
        GLint ok = 0;
        gl_.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            char log[512] = {};
            gl_.GetShaderInfoLog(s, sizeof log, nullptr, log);
            whyNot = std::string("a shader does not compile: ") + log;
            gl_.DeleteShader(s);
            return 0;
        }
        return s;
    }

    bool buildProgram(bool es, std::string& whyNot) {
        const GLuint vs = compile(GL_VERTEX_SHADER, es, kVertexShader, whyNot);
        const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, es, kFragmentShader, whyNot) : 0;
        if (!fs) {
            if (vs) gl_.DeleteShader(vs);
            return false;
        }
        program_ = gl_.CreateProgram();
        gl_.AttachShader(program_, vs);
        gl_.AttachShader(program_, fs);
        gl_.BindAttribLocation(program_, kPosition, "a_position");
        gl_.BindAttribLocation(program_, kColour, "a_colour");
        gl_.BindAttribLocation(program_, kTexCoord, "a_texCoord");
        gl_.LinkProgram(program_);
        gl_.DeleteShader(vs);
        gl_.DeleteShader(fs);
        GLint ok = 0;
        gl_.GetProgramiv(program_, GL_LINK_STATUS, &ok);
        if (!ok) {
            char log[512] = {};
            gl_.GetProgramInfoLog(program_, sizeof log, nullptr, log);
            whyNot = std::string("the shaders do not link: ") + log;
            return false;
        }
        gl_.UseProgram(program_);
        gl_.Uniform1i(gl_.GetUniformLocation(program_, "u_image"), 0);
        scaleAt_ = gl_.GetUniformLocation(program_, "u_scale");
        return true;
    }

    bool makeTarget(Target& t) {
        dropTarget(t);
        gl_.GenTextures(1, &t.texture);
        gl_.BindTexture(GL_TEXTURE_2D, t.texture);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl_.GenFramebuffers(1, &t.framebuffer);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, t.framebuffer);
        gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
        const bool ok = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return ok;
    }

    void dropTarget(Target& t) {
        if (t.framebuffer) gl_.DeleteFramebuffers(1, &t.framebuffer);
        if (t.texture) gl_.DeleteTextures(1, &t.texture);
        t = {};
    }

    void bindTarget(GLuint framebuffer) {
        gl_.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl_.Viewport(0, 0, width_, height_);
        gl_.Uniform2f(scaleAt_, 2.0f / static_cast<float>(width_), -2.0f / static_cast<float>(height_));
    }

    void clearTarget() {
        gl_.ClearColor(background_.r / 255.0f, background_.g / 255.0f, background_.b / 255.0f, 1.0f);
        gl_.Clear(GL_COLOR_BUFFER_BIT);
    }

    void resizeTo(int w, int h) override {
        if (w <= 0 || h <= 0) throw GameError("view size must be positive");
        if (w == width_ && h == height_) return;
        current();
        width_ = w;
        height_ = h;
        forgetFrame();
        dropTarget(readTarget_);
        if (!inWindow() && !makeTarget(target_)) throw GameError("cannot make the frame target again at " + std::to_string(w) + "x" + std::to_string(h));
    }

    void startFrame(Rgba8) override {
        current();
        // Two frames may wait in the driver; the one before them is waited for.
        while (gl_.FenceSync && static_cast<int>(inFlight_.size()) >= kFramesInFlight) {
            gl_.ClientWaitSync(inFlight_.front(), GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000ull);
            gl_.DeleteSync(inFlight_.front());
            inFlight_.pop_front();
        }
        bindTarget(inWindow() ? 0 : target_.framebuffer);
        clearTarget();
    }

    void send(std::size_t from, std::size_t to) override {
        if (from >= to) return;
        // The buffers keep what they were given; they are given the frame again only when it
        // changed (a frame sent in parts, or a read-back's replay, is given whole each time).
        const bool whole = from == 0 && to == runs_.size();
        if (!(whole && uploaded_ && !frameChanged())) {
            gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount() * sizeof(Vertex)), vertices_.data(),
                           GL_STREAM_DRAW);
            gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCount() * sizeof(std::uint32_t)),
                           indices_.data(), GL_STREAM_DRAW);
        }
        uploaded_ = whole;
        BlendMode blend{};
        bool blendSet = false;
        GLuint bound = ~GLuint{0};
        for (std::size_t k = from; k < to; ++k) {
            const Run& run = runs_[k];
            const std::size_t i0 = run.firstIndex, i1 = runIndexEnd(k);
            if (i1 == i0) continue;
            if (!blendSet || run.blend != blend) {
                setBlend(run.blend);
                blend = run.blend;
                blendSet = true;
            }
            const GLuint tex = (run.image ? run.image : white_)->texture;
            if (tex != bound) {
                gl_.BindTexture(GL_TEXTURE_2D, tex);
                bound = tex;
            }
            // The run's indices count from its first vertex.
            const auto base = static_cast<std::uintptr_t>(run.firstVertex) * sizeof(Vertex);
            gl_.VertexAttribPointer(kPosition, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<const void*>(base));
            gl_.VertexAttribPointer(kColour, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                                    reinterpret_cast<const void*>(base + offsetof(Vertex, colour)));
            gl_.VertexAttribPointer(kTexCoord, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                    reinterpret_cast<const void*>(base + offsetof(Vertex, u)));
            gl_.DrawElements(GL_TRIANGLES, static_cast<GLsizei>(i1 - i0), GL_UNSIGNED_INT,
                             reinterpret_cast<const void*>(i0 * sizeof(std::uint32_t)));
        }
        if (const GLenum e = gl_.GetError(); e != GL_NO_ERROR)
            reportFailure("drawing", "SdlRenderer: drawing failed: OpenGL error " + std::to_string(e));
    }

    void setBlend(BlendMode b) {
        if (b == BlendMode::Opaque) {
            gl_.Disable(GL_BLEND);
            return;
        }
        gl_.Enable(GL_BLEND);
        // As SDL's blend modes: alpha blending keeps the destination's alpha growing toward 1,
        // additive adds the source weighted by its alpha and leaves the destination's alpha.
        if (b == BlendMode::Additive) gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else gl_.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }

    void present() override {
        if (gl_.FenceSync) inFlight_.push_back(gl_.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
        // Nothing presents an offscreen frame, and a driver may keep its commands queued until
        // something flushes them: a flush hands them over without waiting.
        if (inWindow()) SDL_GL_SwapWindow(window_);
        else gl_.Flush();
    }

    void destroyImage(Image image) override {
        current();
        gl_.DeleteTextures(1, &image->texture);
        delete image;
    }

    void release() {
        dropGpu();
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        closeVideo();
    }

    // The context and everything made in it; the window stays.
    void dropGpu() override {
        if (context_) {
            current();
            destroyRetired();
            if (white_) {
                destroyImage(white_);
                --liveImages_;
            }
            white_ = nullptr;
            for (GLsync f : inFlight_) gl_.DeleteSync(f);
            inFlight_.clear();
            dropTarget(target_);
            dropTarget(readTarget_);
            if (vertexBuffer_) gl_.DeleteBuffers(1, &vertexBuffer_);
            if (indexBuffer_) gl_.DeleteBuffers(1, &indexBuffer_);
            if (vertexArray_) gl_.DeleteVertexArrays(1, &vertexArray_);
            if (program_) gl_.DeleteProgram(program_);
            SDL_GL_DeleteContext(context_);
            context_ = nullptr;
        }
        program_ = vertexBuffer_ = indexBuffer_ = vertexArray_ = 0;
        uploaded_ = false;
    }

    void makeGpu() override {
        std::string whyNot;
        if (!openContext(whyNot) || !setUp(whyNot)) throw GameError("cannot draw again: " + whyNot);
    }

    Gl gl_{};
    SDL_GLContext context_ = nullptr;
    GLuint program_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0, vertexArray_ = 0;
    GLint scaleAt_ = -1;
    Image white_ = nullptr; // what untextured quads sample
    Target target_;         // headless: every frame
    Target readTarget_;     // a window: read-backs
    bool uploaded_ = false; // the buffers hold the whole of the last frame
    std::deque<GLsync> inFlight_;
    std::vector<std::uint8_t> packed_;
};

} // namespace

std::unique_ptr<GpuDevice> openGlDevice(const RenderOptions& options, std::string& whyNot) {
    auto device = std::make_unique<GlDevice>(options);
    if (!device->open(whyNot)) return nullptr;
    return device;
}

} // namespace gv

-- A LÖVE 11 bunnymark, the peer the game view's sprite drawing is compared with: N sprites of a
-- 4-frame strip move, turn and step through their frames every frame, drawn either with one
-- SpriteBatch (mode "batch") or with one love.graphics.draw per sprite (mode "draw").
--
--   love bench/peers/love_bunnymark COUNT batch|draw [MINSECONDS MINFRAMES MAXSECONDS]
--
-- It takes its sample as every drawing benchmark does (bench/frame_sample.hpp): 30 warm-up
-- frames, or as many as are drawn in the first second (at least 3), each followed by a one-pixel
-- read-back; then the clock (wall time and the main thread's CPU time) runs while frames are drawn
-- back to back until MINFRAMES frames and MINSECONDS have passed, or MAXSECONDS have; a one-pixel
-- read-back, and the clock stops. One more frame, not timed, is drawn inside an occlusion query
-- to count the pixels a frame draws. The read-backs and the query go straight to OpenGL through
-- LuaJIT's FFI (SDL_GL_GetProcAddress), as the C++ programs make them.
--
-- Prints one JSON line: frames drawn, seconds, frames per second, the main thread's CPU time per
-- sprite and frame, and the pixels a frame draws.
local ffi = require("ffi")
ffi.cdef [[
void* SDL_GL_GetProcAddress(const char* proc);
typedef struct { long tv_sec; long tv_nsec; } gv_timespec;
int clock_gettime(int clock, gv_timespec* t);
]]

local gl = {
    readPixels = ffi.cast("void (*)(int, int, int, int, unsigned, unsigned, void*)",
        ffi.C.SDL_GL_GetProcAddress("glReadPixels")),
    genQueries = ffi.cast("void (*)(int, unsigned*)", ffi.C.SDL_GL_GetProcAddress("glGenQueries")),
    beginQuery = ffi.cast("void (*)(unsigned, unsigned)", ffi.C.SDL_GL_GetProcAddress("glBeginQuery")),
    endQuery = ffi.cast("void (*)(unsigned)", ffi.C.SDL_GL_GetProcAddress("glEndQuery")),
    getQuery = ffi.cast("void (*)(unsigned, unsigned, uint64_t*)",
        ffi.C.SDL_GL_GetProcAddress("glGetQueryObjectui64v")),
    flush = ffi.cast("void (*)(void)", ffi.C.SDL_GL_GetProcAddress("glFlush")),
}
local GL_RGBA, GL_UNSIGNED_BYTE, GL_SAMPLES_PASSED, GL_QUERY_RESULT = 0x1908, 0x1401, 0x8914, 0x8866
local CLOCK_THREAD_CPUTIME_ID = 3
local pixel = ffi.new("uint8_t[4]")
local ts = ffi.new("gv_timespec")

local function threadCpu()
    ffi.C.clock_gettime(CLOCK_THREAD_CPUTIME_ID, ts)
    return tonumber(ts.tv_sec) + tonumber(ts.tv_nsec) * 1e-9
end

-- Waits until everything drawn so far is on the screen: the batch LÖVE still holds goes to GL,
-- then one pixel is read back.
local function readBack()
    love.graphics.flushBatch()
    gl.readPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel)
end

local count, mode
local bunnies = {}
local image, quads, batch

local PPU = 72                 -- a camera showing 10 world units over 720 pixels
local SIZE = 32 * 72 / 64      -- 32 texels at 64 texels per unit
local TILT = 0.906307787       -- cos 25 degrees: the stage's tilt about x
local DT = 1 / 60

local function stripImage()
    local data = love.image.newImageData(128, 32)
    data:mapPixel(function(x, y)
        local f = math.floor(x / 32)
        local dx, dy = (x % 32) - 15.5, y - 15.5
        local a = (dx * dx + dy * dy < 14 * 14) and 1 or 0
        return (60 * f + 60) / 255, 200 / 255, (255 - 60 * f) / 255, a
    end)
    local img = love.graphics.newImage(data)
    img:setFilter("linear", "linear")
    return img
end

function love.load(arg)
    count = tonumber(arg[1]) or 1000
    mode = arg[2] or "batch"
    image = stripImage()
    quads = {}
    for f = 0, 3 do quads[f] = love.graphics.newQuad(32 * f, 0, 32, 32, 128, 32) end
    if mode == "batch" then batch = love.graphics.newSpriteBatch(image, count, "stream") end
    for i = 0, count - 1 do
        bunnies[i + 1] = { x = -8.5 + 17 * (i % 97) / 97, y = -4.5 + 9 * (i % 89) / 89, phase = i * 0.37 }
    end
    love.graphics.setBackgroundColor(26 / 255, 26 / 255, 31 / 255)
end

function love.update()
    for i = 1, count do
        local b = bunnies[i]
        b.phase = b.phase + DT
        b.x = b.x + math.sin(b.phase * 3) * 0.02
        b.y = b.y + math.cos(b.phase * 2) * 0.02
    end
end

function love.draw()
    local s = SIZE / 32
    local w, h = 1280 / 2, 720 / 2
    if batch then
        batch:clear()
        for i = 1, count do
            local b = bunnies[i]
            local f = math.floor(b.phase * 10) % 4
            batch:add(quads[f], w + b.x * PPU, h - b.y * PPU, -b.phase * 40 * math.pi / 180, s, s * TILT, 16, 16)
        end
        love.graphics.draw(batch)
    else
        for i = 1, count do
            local b = bunnies[i]
            local f = math.floor(b.phase * 10) % 4
            love.graphics.draw(image, quads[f], w + b.x * PPU, h - b.y * PPU, -b.phase * 40 * math.pi / 180, s, s * TILT, 16, 16)
        end
    end
end

-- Offscreen (SDL's offscreen video driver) the present swaps an EGL pbuffer, which hands nothing
-- to the GPU: each frame is handed over after its present, as a window's swap does and as the
-- game view does.
local offscreen = os.getenv("SDL_VIDEODRIVER") == "offscreen"
local function present()
    love.graphics.present()
    if offscreen then gl.flush() end
end

local function frame()
    love.event.pump()
    for _ in love.event.poll() do end
    love.update()
    love.graphics.origin()
    love.graphics.clear(love.graphics.getBackgroundColor())
    love.draw()
end

function love.run()
    local args = love.arg.parseGameArguments(arg)
    love.load(args)
    local minSeconds = tonumber(args[3]) or 0.1
    local minFrames = tonumber(args[4]) or 3
    local maxSeconds = tonumber(args[5]) or 0.5
    local now = love.timer.getTime
    return function()
        local warm, w0 = 0, now()
        while warm < 30 and (warm < 3 or now() - w0 < 1) do
            frame()
            present()
            readBack()
            warm = warm + 1
        end
        local t0, c0, frames = now(), threadCpu(), 0
        while true do
            frame()
            present()
            frames = frames + 1
            local t = now() - t0
            if (frames >= minFrames and t >= minSeconds) or t >= maxSeconds then break end
        end
        readBack()
        local elapsed, cpu = now() - t0, threadCpu() - c0
        local query = ffi.new("unsigned[1]")
        local drawn = ffi.new("uint64_t[1]")
        gl.genQueries(1, query)
        gl.beginQuery(GL_SAMPLES_PASSED, query[0])
        frame()
        love.graphics.flushBatch()
        gl.endQuery(GL_SAMPLES_PASSED)
        gl.getQuery(query[0], GL_QUERY_RESULT, drawn)
        present()
        io.write(string.format('{"frames": %d, "warmupFrames": %d, "seconds": %.4f, "fps": %.3f, ' ..
            '"mainCpuUsPerSprite": %.4f, "pixelsPerFrame": %d, "renderer": "%s"}\n',
            frames, warm, elapsed, frames / elapsed, cpu / frames / count * 1e6, tonumber(drawn[0]),
            select(1, love.graphics.getRendererInfo())))
        io.flush()
        return 0
    end
end

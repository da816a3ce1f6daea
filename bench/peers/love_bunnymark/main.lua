-- A LÖVE 11 bunnymark, the peer the game view's sprite drawing is compared with: N sprites of a
-- 4-frame strip move, turn and step through their frames every frame, drawn either with one
-- SpriteBatch (mode "batch") or with one love.graphics.draw per sprite (mode "draw").
--
--   love bench/peers/love_bunnymark COUNT batch|draw SECONDS
--
-- Prints one JSON line: frames drawn, seconds, frames per second. The clock stops after a
-- read-back of the screen, so every counted frame has really been drawn.
local count, mode, seconds
local bunnies = {}
local image, quads, batch
local t0, frames, warm, warmStart = nil, 0, 0, nil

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
    seconds = tonumber(arg[3]) or 3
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

function love.run()
    love.load(love.arg.parseGameArguments(arg))
    return function()
        love.event.pump()
        for name in love.event.poll() do
            if name == "quit" then return 0 end
        end
        love.update()
        love.graphics.origin()
        love.graphics.clear(love.graphics.getBackgroundColor())
        love.draw()
        -- Warm-up, not counted: 30 frames, or as many as fit in the first second, at least 3.
        if not warmStart then warmStart = love.timer.getTime() end
        if warm < 30 and (warm < 3 or love.timer.getTime() - warmStart < 1) then
            warm = warm + 1
        else
            if not t0 then t0 = love.timer.getTime() end
            frames = frames + 1
        end
        love.graphics.present()
        if t0 and love.timer.getTime() - t0 >= seconds then
            -- LÖVE reads a requested screenshot back at the next present, which waits until the
            -- GPU has drawn every frame counted.
            love.graphics.captureScreenshot(function() end)
            love.graphics.present()
            local elapsed = love.timer.getTime() - t0
            io.write(string.format('{"frames": %d, "seconds": %.4f, "fps": %.2f, "renderer": "%s"}\n',
                frames, elapsed, frames / elapsed, select(1, love.graphics.getRendererInfo())))
            io.flush()
            return 0
        end
    end
end

-- The LÖVE bunnymark's window: the game view's size, no vsync, only the modules it uses.
function love.conf(t)
    t.window.title = "love bunnymark"
    t.window.width = 1280
    t.window.height = 720
    t.window.vsync = 0
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
    t.modules.physics = false
    t.modules.video = false
end

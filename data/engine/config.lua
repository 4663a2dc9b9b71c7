-- Runs once at start-up, right after the engine has made the table kxr and
-- before any node exists. The engine adds to kxr as its managers appear
-- (kxr.settings, kxr.getString, the class tables).

-- The game area every scene is laid out in, in pixels; the game window
-- scales it to the screen.
kxr.gameWidth = 800
kxr.gameHeight = 600

-- Keeps a value within [low, high].
function kxr.clamp(value, low, high)
    if value < low then return low end
    if value > high then return high end
    return value
end

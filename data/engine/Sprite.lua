-- The script side of every sprite, and through it of labels, buttons and
-- dialogs. Sprites also find everything of kxr.GameNode; the engine's own
-- sprite functions win over fields of the same name.
kxr.Sprite = {}

function kxr.Sprite:size()
    return self:width(), self:height()
end

-- Whether the sprite can be seen at all: visible and not fully transparent.
function kxr.Sprite:isShowing()
    return self:isVisible() and self:alpha() > 0
end

-- The sprite classes without scripts of their own: their class tables must
-- exist before their first object is made.
kxr.Label = kxr.Label or {}
kxr.Dialog = kxr.Dialog or {}
kxr.Button = kxr.Button or {}
kxr.ParticleEffect = kxr.ParticleEffect or {}

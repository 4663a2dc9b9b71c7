-- The script side of every game node. Its fields are copied over the
-- engine's own functions of kxr.GameNode, so a name used by the engine
-- ("x", "setX", ...) would replace that function for every node: only new
-- names belong here.
kxr.GameNode = {}

function kxr.GameNode:position()
    return self:x(), self:y()
end

function kxr.GameNode:moveTo(x, y)
    self:setX(x)
    self:setY(y)
end

function kxr.GameNode:moveBy(dx, dy)
    self:setX(self:x() + dx)
    self:setY(self:y() + dy)
end

function kxr.GameNode:show()
    self:setVisible(true)
end

function kxr.GameNode:hide()
    self:setVisible(false)
end

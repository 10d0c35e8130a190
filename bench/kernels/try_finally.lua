-- Lua has no try/finally: the protected part runs under pcall, the finally part after it.
local s, c = 0, 0
local function body(i)
  s = (s + i) % 1000003
end
for i = 1, 1000000 do
  pcall(body, i)
  c = c + 1
end
print(s .. ' ' .. c)

local s, x, y = 0.0, 2.5, 3.0
for i = 1, 2000000 do
  s = s + y / i
  x = x / 1.0000003 + 0.25
  y = (y + x) / y
end
print(math.floor(s * 1000) .. " " .. math.floor(x * 1000) .. " " .. math.floor(y * 1000))

local x, y = 0.0, 1.5
for i = 1, 3000000 do
  x = x * 0.999999 + y
  y = y * 1.0000001
end
print(math.floor(x))

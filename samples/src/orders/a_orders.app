forward
global type a_orders from application
end type
global transaction sqlca
end forward

global variables
string gs_user_name
end variables

global type a_orders from application
string appname = "orders"
end type
global a_orders a_orders

on a_orders.create
appname = "orders"
sqlca = create transaction
end on

on a_orders.destroy
destroy(sqlca)
end on

event open;open(w_orders)
end event
